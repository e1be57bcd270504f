#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TakesService;

/** The takes on the "Practicar" page: "Grabar" (the session's recording, red while it
    runs), "Tomas" (the takes window, which the tabs open) and the last takes with their
    length and timing; a double click plays one back. It follows the session's takes
    service by polling on the page's refresh, so it needs no hook of its own. */
class PracticeTakes : public juce::Component, private juce::ListBoxModel
{
public:
    explicit PracticeTakes (TakesService& takes);
    ~PracticeTakes() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton recordButton { "Grabar" };
    juce::TextButton listButton { "Tomas" };
    juce::ListBox list;

    /** "Tomas": opens the takes window. */
    std::function<void()> onOpenList;

    /** Shows what changed in the takes since the last call (the practice page's refresh). */
    void refresh();

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void showState();

    TakesService& takes;
    int seenVersion = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PracticeTakes)
};
