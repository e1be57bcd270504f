#pragma once

#include "app/TopBarLayout.h"
#include "ui/PlayPage.h"
#include "ui/practice/PracticePage.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The top bar with the product mark, the "Tocar" / "Practicar" tabs and the
    MIDI and audio controls, above the page of the active tab. */
class StudioTabs : public juce::Component
{
public:
    StudioTabs ();
    ~StudioTabs () override;

    void paint (juce::Graphics& g) override;
    void resized () override;

    /** Shows the play page (true) or the practice page (false). */
    void showPlayTab (bool play);

    bool isPlayTabActive () const noexcept { return playTabActive; }

    /** What both pages share: the engine, its device, the MIDI path, the kit and the mix. */
    SessionCore& getSession () noexcept { return *session; }
    PlayPage& getPlayPage () noexcept { return *playPage; }
    PracticePage& getPracticePage () noexcept { return *practicePage; }
    juce::TextButton& getPlayTabButton () noexcept { return playTabButton; }
    juce::TextButton& getPracticeTabButton () noexcept { return practiceTabButton; }

    juce::Rectangle<int> getBrandArea () const noexcept { return brandArea; }
    juce::Rectangle<int> getTabStripArea () const noexcept { return tabStripArea; }
    juce::Rectangle<int> getMidiChipArea () const noexcept { return midiChipArea; }

    /** Whether the embedded logo decoded (the word mark keeps its place without it). */
    bool hasLogo () const noexcept { return logo.isValid (); }

private:
    void paintWordMark (juce::Graphics& g);
    const juce::Image& logoForPixelSize (float pixels) const;

    std::unique_ptr<SessionCore> session; // before the pages, which it outlives
    std::unique_ptr<PlayPage> playPage;
    std::unique_ptr<PracticePage> practicePage; // listens to the session
    /** A click, drag or wheel anywhere in the bar or the pages hurries the next refresh, so
        what its handler changed shows within a frame even when everything was still. (A
        listener of the component, not the desktop's: that one would poll the pointer.) */
    struct InputNudge : juce::MouseListener
    {
        explicit InputNudge (RefreshClock& c) : clock (c) {}
        void mouseDown (const juce::MouseEvent&) override { clock.nudge(); }
        void mouseUp (const juce::MouseEvent&) override { clock.nudge(); }
        void mouseDrag (const juce::MouseEvent&) override { clock.nudge(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { clock.nudge(); }
        RefreshClock& clock;
    };
    InputNudge inputNudge { session->getRefreshClock() };
    juce::TextButton playTabButton{"Tocar"};
    juce::TextButton practiceTabButton{"Practicar"};
    juce::Rectangle<int> brandArea, tabStripArea, midiChipArea;
    bool playTabActive = true;
    juce::Image logo;
    // Halved copies of the logo: the framework's resampling reads only
    // neighbouring pixels, so a 1024 px image drawn at 36 px would alias.
    std::vector<juce::Image> logoSteps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioTabs)
};
