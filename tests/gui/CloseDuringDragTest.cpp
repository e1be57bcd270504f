// The program's pages destroyed while a slider of one of their windows is held under the mouse,
// or while a slider's text box is being edited. The framework still sends the drag end
// from the slider's destructor and commits the edited text when the box loses the
// focus, while the page and its windows are half torn down. Under the address and
// undefined sanitizers any such call that reaches a destroyed control is a report; in
// every build the stored files are checked:
// - a drag leaves stored what the program had taken when destruction began: the value
//   at the drag's last step for the controls that apply every step (tempo, click volume,
//   the cymbal, effects and mixer sliders, the inspector, the drum volume), and the value
//   from before the drag for the speed, which applies only when the slider is let go;
// - an edit that was not committed is dropped: the files hold the values from before it.

#include "WindowInput.h"
#include "app/StudioTabs.h"
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "practice/PracticeHistory.h"
#include "settings/AudioSettings.h"
#include "settings/MixerSettings.h"
#include "settings/PracticeSettings.h"
#include "tests/kits/KitFixtures.h"
#include "tests/ui/PanelTestSupport.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace kitfixtures;

namespace
{
/** What the program holds of the stored values: the practice settings, the mix as the
    current kit's entry of "mixer-v5.xml" would write it, the drum volume and the practice
    page's compensation. */
struct Stored
{
    PracticeSettings practice;
    juce::String mix;
    float drumVolume = 0.0f;
    double compensationMs = 0.0;

    bool operator== (const Stored& o) const
    {
        return practice == o.practice && mix == o.mix && drumVolume == o.drumVolume &&
               compensationMs == o.compensationMs;
    }
};

juce::String mixText (MixValues mix)
{
    return MixerSettings::createKitElement ({}, mix)->toString();
}

Stored held (StudioTabs& tabs)
{
    auto& page = tabs.getPlayPage();
    return { page.getSession().getTransport().getSettings(), mixText (page.getSession().getEngineControl().mix()),
             page.getSession().getEngineControl().getMasterVolume(),
             tabs.getPracticePage().getHistory().compensationMs };
}

Stored readBack (const ScopedAppData& data)
{
    Stored s;
    if (const auto practice = PracticeSettings::read (data.file (appdata::practiceFile)))
        s.practice = *practice;

    std::array<ChannelParams, piece::count> channels;
    std::array<CymbalResponse, 2> cymbals;
    std::atomic<bool> limiter { false };
    const MixValues mix { channels, cymbals, limiter };
    MixerSettings::load (data.file (appdata::mixerFile), {}, mix);
    s.mix = mixText (mix);

    s.drumVolume = (float) AudioSettings::read (data.file (appdata::audioFile)).master;
    s.compensationMs = practice::readHistory (data.file (appdata::practiceHistoryFile)).history.compensationMs;
    return s;
}

std::vector<juce::Slider*> slidersIn (juce::Component& root)
{
    std::vector<juce::Slider*> found;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* s = dynamic_cast<juce::Slider*> (child); s != nullptr && s->isShowing())
                found.push_back (s);
            else
                walk (*child);
        }
    };
    walk (root);
    return found;
}

juce::DocumentWindow* windowTitled (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i));
            w != nullptr && w->getName() == title)
            return w;

    return nullptr;
}

juce::Component& toolContent (const juce::String& title)
{
    auto* w = windowTitled (title);
    jassert (w != nullptr && w->getContentComponent() != nullptr);
    return *w->getContentComponent();
}

/** A mouse event through the slider's window, as the windowing system delivers it. */
void mouseAt (juce::Component& c, juce::Point<float> local, bool buttonDown, juce::int64 time)
{
    c.getPeer()->handleMouseEvent (
        juce::MouseInputSource::InputSourceType::mouse, windowinput::inPeer (c, local.roundToInt()),
        buttonDown ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(), 1.0f, 0.0f, time);
}

/** Presses on the slider's thumb and drags it a few steps towards its far end; the
    button stays down (the framework delivers each step at once). */
void startDrag (juce::Slider& s)
{
    const auto track = s.getLookAndFeel().getSliderLayout (s).sliderBounds.toFloat();
    const double proportion = s.valueToProportionOfLength (s.getValue());
    const float towards = proportion < 0.5 ? 1.0f : -1.0f;

    juce::Point<float> start = track.getCentre(), step;
    if (s.isHorizontal())
    {
        start.x = (float) s.getPositionOfValue (s.getValue());
        step = { towards * 12.0f, 0.0f };
    }
    else if (s.isVertical())
    {
        start.y = (float) s.getPositionOfValue (s.getValue());
        step = { 0.0f, -towards * 12.0f };
    }
    else
    {
        step = { towards * 10.0f, -towards * 10.0f }; // a knob turned by dragging up and right
    }

    // No messages are pumped from here to the page's end: the windowing system's own
    // pointer events (the real pointer, with no button down) would end the drag.
    auto t = juce::Time::currentTimeMillis();
    mouseAt (s, start, false, t);
    mouseAt (s, start, true, t += 10);
    for (int i = 1; i <= 4; ++i)
        mouseAt (s, start + step * (float) i, true, t += 40);
}

/** Brings the window of content to the front of the other windows on the screen, at
    the content's size: on a loaded machine the window manager now and then gives a new
    window a size of its own for a moment (seen: 128 x 128), and the content shrinks
    with it. */
void toFront (juce::Component& content, juce::Rectangle<int> size)
{
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (content.getTopLevelComponent()))
    {
        if (content.getLocalBounds() != size)
            window->setContentComponentSize (size.getWidth(), size.getHeight());
        window->toFront (false);
    }
    testsupport::pumpMessages (30);
}

enum class Edit
{
    notEditable,
    started,
    failed
};

/** Opens the slider's text box with a click and types another value into it, without
    committing it; the box keeps the keyboard focus until messages are pumped again. */
Edit startEdit (juce::Slider& s)
{
    if (! s.isTextBoxEditable() || s.getTextBoxPosition() == juce::Slider::NoTextBox)
        return Edit::notEditable;

    auto* box = paneltest::findChild<juce::Label> (s, [] (juce::Label&) { return true; });
    if (box == nullptr)
        return Edit::failed;

    windowinput::clickAt (*box, box->getLocalBounds().getCentre());
    auto* editor = box->getCurrentTextEditor();
    if (editor == nullptr || ! windowinput::focus (*editor))
        return Edit::failed;

    // Typed in at once, before messages are pumped again: another test's window could
    // otherwise take the focus, which commits the text.
    const double other = s.proportionOfLengthToValue (s.valueToProportionOfLength (s.getValue()) < 0.5 ? 0.8 : 0.2);
    editor->setText (s.getTextFromValue (other), false);
    return box->isBeingEdited() && editor->hasKeyboardFocus (false) ? Edit::started : Edit::failed;
}

/** A window or page with sliders, and how it is opened; returns its content. */
struct PageWindow
{
    const char* name;
    std::function<juce::Component&(StudioTabs&)> open;
};

const PageWindow pageWindows[] = {
    { "Tempo, loop y metronomo",
      [] (StudioTabs& t) -> juce::Component&
      {
          t.getPlayPage().getTempoLoop().window.open();
          return t.getPlayPage().getTempoLoop().window.getContent();
      } },
    { "Respuesta de platillos",
      [] (StudioTabs& t) -> juce::Component&
      {
          t.getPlayPage().openCymbals();
          return toolContent ("Respuesta de platillos");
      } },
    { "Efectos DSP",
      [] (StudioTabs& t) -> juce::Component&
      {
          t.getPlayPage().openFX();
          return toolContent ("Efectos DSP");
      } },
    { "Mezclador",
      [] (StudioTabs& t) -> juce::Component&
      {
          t.getPlayPage().openMixer();
          return toolContent ("Mezclador");
      } },
    { "the play page", [] (StudioTabs& t) -> juce::Component& { return t.getPlayPage(); } },
    { "the practice page",
      [] (StudioTabs& t) -> juce::Component&
      {
          t.showPlayTab (false);
          return t.getPracticePage();
      } },
};

/** Controls whose held drag stores nothing: the speed (applied when let go), the song
    position (not stored) and the music volume (not stored). */
bool storesWhileHeld (StudioTabs& tabs, const juce::Slider& s)
{
    auto& page = tabs.getPlayPage();
    return &s != &page.getTempoLoop().window.speed && &s != &page.getTransport().positionSlider &&
           &s != &page.getTransport().musicVolumeSlider;
}

/** Non-default practice values, so that "before" is not simply the defaults. */
void writePracticeFile (const ScopedAppData& data)
{
    PracticeSettings stored;
    stored.speed = 80.0;
    stored.bpm = 133.0;
    stored.volume = 0.4;
    stored.count = 5;
    stored.signature = 3;
    stored.metroFollow = true;
    stored.accent = false;
    ASSERT_TRUE (data.file (appdata::practiceFile).getParentDirectory().createDirectory());
    ASSERT_TRUE (stored.save (data.file (appdata::practiceFile)));
}

enum class Gesture
{
    drag,
    edit
};

/** The tabs with both pages, in a window of their own, as the program builds them. */
struct Program
{
    std::unique_ptr<StudioTabs> tabs = std::make_unique<StudioTabs>();
    std::unique_ptr<windowinput::ContentWindow> window = std::make_unique<windowinput::ContentWindow> (*tabs);

    /** As closing the main window does: the content first, then its window. */
    void close()
    {
        tabs.reset();
        window.reset();
    }
};

/** One program per gesture and slider: builds it, opens the window, starts the gesture
    on the index-th slider, destroys the pages, and checks what the files hold. */
void destroyDuring (const PageWindow& w, size_t index, Gesture gesture)
{
    ScopedAppData data;
    writePracticeFile (data);
    Program program;
    auto& tabs = *program.tabs;

    auto& content = w.open (tabs);
    const auto contentSize = content.getLocalBounds();
    testsupport::pumpMessages (50);
    const auto sliders = slidersIn (content);
    ASSERT_LT (index, sliders.size());
    auto& slider = *sliders[index];
    SCOPED_TRACE (slider.getName() + " (slider " + juce::String (index) + ")");

    auto before = held (tabs);
    double valueBefore = slider.getValue();
    Stored expected = before;

    if (gesture == Gesture::drag)
    {
        // The press reaches the slider only where its window is the top one on the
        // screen, and other tests show windows at the same time; so the window comes to
        // the front and the drag starts again (from what a lost one left) until it holds.
        if (slider.getSliderStyle() == juce::Slider::IncDecButtons)
            return; // buttons only, nothing to drag
        for (int attempt = 0; attempt < 10 && ! slider.isMouseButtonDown(); ++attempt)
        {
            toFront (content, contentSize);
            before = held (tabs);
            valueBefore = slider.getValue();
            startDrag (slider);
        }
        ASSERT_TRUE (slider.isMouseButtonDown());
        ASSERT_NE (slider.getValue(), valueBefore) << "the drag did not move the slider";
        expected = held (tabs);
        EXPECT_EQ (expected == before, ! storesWhileHeld (tabs, slider));
    }
    else
    {
        // Another test's window taking the focus while the box opens commits it (as
        // any focus loss does); then the edit starts again from what that left.
        auto edit = Edit::failed;
        for (int attempt = 0; attempt < 10 && edit == Edit::failed; ++attempt)
        {
            toFront (content, contentSize);
            before = held (tabs);
            valueBefore = slider.getValue();
            edit = startEdit (slider);
        }
        if (edit == Edit::notEditable)
            return;
        ASSERT_EQ (edit, Edit::started) << "the text box did not stay open for editing";
        EXPECT_EQ (slider.getValue(), valueBefore);
        expected = before;
        EXPECT_TRUE (held (tabs) == before);
    }

    program.close(); // the sanitizers report here if anything reaches a destroyed control

    const auto stored = readBack (data);
    EXPECT_TRUE (stored.practice == expected.practice)
        << "speed " << stored.practice.speed << " bpm " << stored.practice.bpm << " volume " << stored.practice.volume;
    EXPECT_EQ (stored.mix, expected.mix);
    EXPECT_FLOAT_EQ (stored.drumVolume, expected.drumVolume);
    EXPECT_EQ (stored.compensationMs, expected.compensationMs);
}

class CloseDuringDrag : public ::testing::TestWithParam<size_t>
{
};
} // namespace

TEST_P (CloseDuringDrag, EverySliderHeldOrBeingEditedWhenThePageGoes)
{
    const auto& w = pageWindows[GetParam()];
    SCOPED_TRACE (w.name);

    // The program's theme lays the sliders out (the inspector's captions sit over the
    // framework's default track).
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    const std::unique_ptr<void, void (*) (void*)> restoreLook (&theme, [] (void*)
                                                               { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); });

    size_t count = 0;
    {
        ScopedAppData data;
        Program program;
        count = slidersIn (w.open (*program.tabs)).size();
        program.close();
    }
    ASSERT_GT (count, 0u);

    for (size_t i = 0; i < count; ++i)
        for (const auto gesture : { Gesture::drag, Gesture::edit })
            destroyDuring (w, i, gesture);
}

std::string windowName (const ::testing::TestParamInfo<size_t>& info)
{
    static const char* const names[] = { "TempoLoop", "Cymbals", "Effects", "Mixer", "PlayPage", "PracticePage" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P (Windows, CloseDuringDrag, ::testing::Range<size_t> (0, std::size (pageWindows)), windowName);
