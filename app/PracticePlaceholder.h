#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The page behind the "Practicar" tab: a card saying the section is still to come. */
class PracticePlaceholder : public juce::Component
{
public:
    PracticePlaceholder () = default;

    void paint (juce::Graphics& g) override;

    /** The card's rectangle for a page of the given size. */
    static juce::Rectangle<int> cardBounds (int width, int height);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PracticePlaceholder)
};
