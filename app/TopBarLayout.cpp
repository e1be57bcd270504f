#include "app/TopBarLayout.h"

TopBarLayout TopBarLayout::compute (int width, int height)
{
    TopBarLayout l;
    const int headerH = juce::jlimit (0, headerHeight, height);
    l.header = {0, 0, width, headerH};
    l.page = {0, headerH, width, juce::jmax (height - headerH, 0)};

    const int y = 8;
    const int r = juce::jmax (headerH - 16, 0);
    const int inner = juce::jmax (width - 24, 0);

    const int brandW = juce::jmin (inner, 226);
    l.brand = {12, y, brandW, r};

    // Right block, laid out from the right edge leftwards.
    const int blockW = juce::jmin (inner - brandW, juce::jlimit (300, 390, width / 3));
    const int x0 = 12 + inner - blockW;
    l.rightBlockX = x0;
    l.rightBlockWidth = blockW;

    const int audioW = juce::jmin (blockW, 118);
    l.audioButton = {x0 + blockW - audioW, y, audioW, r};
    int remaining = blockW - audioW;
    remaining -= juce::jmin (remaining, 5);

    const int refreshW = juce::jmin (remaining, r);
    l.midiRefreshButton = {x0 + remaining - refreshW, y, refreshW, r};
    remaining -= refreshW;
    remaining -= juce::jmin (remaining, 5);

    const int chipW = remaining;
    l.midiChip = {x0, y, chipW, r};
    const int labelInset = juce::jmin (chipW, 8);
    const int labelW = juce::jmin (chipW - labelInset, 54);
    l.midiLabel = {x0 + labelInset, y, labelW, r};
    l.midiDeviceSelector = {x0 + labelInset + labelW, y, chipW - labelInset - labelW, r};

    // Centred when there is room, never over the brand, 7 px clear of the block while possible.
    const int centred = (width - tabStripWidth) / 2;
    const int minX = 12 + brandW + 3;
    const int tabX = centred < minX ? minX : juce::jmin (centred, juce::jmax (x0 - 203, minX));
    l.tabStrip = {tabX, y, tabStripWidth, r};

    const int buttonH = juce::jmax (r - 6, 0);
    l.playTab = {tabX + 4, 11, 93, buttonH};
    l.practiceTab = {tabX + 99, 11, 93, buttonH};
    return l;
}
