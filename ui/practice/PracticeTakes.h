#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PlayPage;
class TakesController;

/** The takes on the "Practicar" page: "Grabar" (the play page's recording, red while it
    runs), "Tomas" (the play page's takes window) and the last takes with their length
    and timing; a double click plays one back. It follows the play page's takes
    controller by polling on the page's refresh, so it needs no hook of its own. */
class PracticeTakes : public juce::Component, private juce::ListBoxModel
{
public:
    explicit PracticeTakes (PlayPage& playPage);
    ~PracticeTakes() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton recordButton { "Grabar" };
    juce::TextButton listButton { "Tomas" };
    juce::ListBox list;

    /** Shows what changed in the takes since the last call (the practice page's refresh). */
    void refresh();

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    TakesController* controller() const;
    void showState();

    PlayPage& playPage;
    int seenVersion = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PracticeTakes)
};
