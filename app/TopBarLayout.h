#pragma once

#include <juce_graphics/juce_graphics.h>

/** Geometry of the top bar and the page area for a given size of the tabs
    component, in its own logical pixels. Pure arithmetic, no components. */
struct TopBarLayout
{
    juce::Rectangle<int> header, page;
    juce::Rectangle<int> brand, tabStrip, midiChip;
    juce::Rectangle<int> playTab, practiceTab;
    juce::Rectangle<int> audioButton, midiRefreshButton, midiLabel, midiDeviceSelector;
    int rightBlockX = 0;
    int rightBlockWidth = 0;

    static constexpr int headerHeight = 50;
    static constexpr int tabStripWidth = 196;

    static TopBarLayout compute (int width, int height);
};
