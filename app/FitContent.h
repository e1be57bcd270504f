#pragma once

#include "app/StudioTabs.h"

namespace tiskalon_window
{
/** The main window's content: lays the tabs out at the design size or larger
    and shrinks them uniformly when the window is smaller than 1120 x 670. */
class FitContent : public juce::Component
{
public:
    FitContent ();

    void paint (juce::Graphics& g) override;
    void resized () override;

    StudioTabs& getTabs () noexcept { return tabs; }

private:
    StudioTabs tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FitContent)
};
} // namespace tiskalon_window
