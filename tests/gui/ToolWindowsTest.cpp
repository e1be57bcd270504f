/*
 * Drives the tool windows of a PlayPage as a user would, then checks what the widgets, the
 * engine's channels and the settings files hold afterwards. Windows are looked up by title on the
 * desktop, because a kit or preset change can remove them and a later opening makes them available
 * again. Settings files are deleted just before a step, so that finding one afterwards proves that
 * this step wrote it. The last test needs a reachable JACK server and skips itself otherwise.
 */
#include "engine/AudioEngine.h"
#include "session/StudioDeviceManager.h"
#include "settings/AudioSettings.h"
#include "support/EngineTestAccess.h"
#include "support/TestJack.h"
#include "tests/kits/KitFixtures.h"
#include "tests/ui/PanelTestSupport.h"
#include "theme/Theme.h"
#include "ui/MixerPanel.h"
#include "ui/PlayPage.h"

#include "WindowInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace kitfixtures;
using namespace paneltest;

namespace
{
// Returns the first top-level DocumentWindow with exactly this name. Visibility is not considered:
// a window that was only hidden is still found, so null means that it has left the desktop.
juce::DocumentWindow* toolWindowTitled (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i)); w != nullptr && w->getName() == title)
            return w;

    return nullptr;
}

// Precondition: a window of this title is on the desktop and has content, so call the matching
// open method first; jassert checks this in debug builds only. The reference is good only while
// that window exists, so fetch it again after anything that removes the window.
juce::Component& content (const juce::String& title)
{
    auto* w = toolWindowTitled (title);
    jassert (w != nullptr && w->getContentComponent() != nullptr);
    return *w->getContentComponent();
}

// These serve as lookup keys and must match the window names character for character.
const char* const cymbals = "Respuesta de platillos";
const char* const effects = "Efectos DSP";
const char* const mixer = "Mezclador";
const char* const audio = "Audio / ASIO";

// One hit in the snare's hard layer is all the kit contains; the folder is handed back so the call
// can be used as an initialiser.
juce::File makeToolKit (const juce::File& folder)
{
    writeHit (folder.getChildFile ("snare/hard/01.wav"));
    return folder;
}
} // namespace

TEST (ToolWindows, OpenCloseReopenAndWhatClosingSaves)
{
    // Declared before the page so that it is destroyed after it: anything the page does while
    // shutting down still happens inside this scope.
    ScopedAppData data;
    PlayPage playPage;
    const auto mixerFile = data.file (appdata::mixerFile);

    struct Case
    {
        const char* title;
        // A pointer to member lets one loop body run the same checks on every window.
        void (PlayPage::*open)();
        int width, height;
        bool savesOnClose;
    };
    const Case cases[] = {
        { cymbals, &PlayPage::openCymbals, 530, 330, false },
        { effects, &PlayPage::openFX, 620, 610, true },
        { mixer, &PlayPage::openMixer, 940, 440, true },
        { audio, &PlayPage::openAudioSettings, 560, 420, false },
        { "Tomas", &PlayPage::openTakesWindow, 900, 440, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        (playPage.*c.open)();
        auto* window = toolWindowTitled (c.title);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isVisible());
        EXPECT_TRUE (window->isOnDesktop());
        // The size is checked on the content, since the window itself also includes its title bar
        // and border.
        EXPECT_EQ (window->getContentComponent()->getWidth(), c.width);
        EXPECT_EQ (window->getContentComponent()->getHeight(), c.height);
        EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xFF1B1B1D));

        // The close button hides the window; the mix windows store the mix on the way.
        mixerFile.deleteFile();
        window->closeButtonPressed();
        EXPECT_FALSE (window->isVisible());
        // One comparison covers both directions: a mix window must have written the file, and the
        // others must not have.
        EXPECT_EQ (mixerFile.existsAsFile(), c.savesOnClose);

        // Opening again shows the same window at its own size on the screen, whatever
        // size and place it was given while hidden; Escape closes it like the button.
        window->setBounds (-300, -300, 128, 128);
        (playPage.*c.open)();
        // Comparing the pointer shows that the hidden window was reused, not replaced by a new one
        // of the same title.
        EXPECT_EQ (toolWindowTitled (c.title), window);
        EXPECT_TRUE (window->isVisible());
        EXPECT_EQ (window->getContentComponent()->getWidth(), c.width);
        EXPECT_EQ (window->getContentComponent()->getHeight(), c.height);
        // The user area leaves out space the system reserves, such as a taskbar. The position
        // -300, -300 set above lies outside it, so the check passes only if opening moved the
        // window back.
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        EXPECT_TRUE (display->userArea.contains (window->getBounds())) << window->getBounds().toString();
        // Deleted again, or the file left by the close button would satisfy the check for the
        // Escape key.
        mixerFile.deleteFile();
        EXPECT_TRUE (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (window->isVisible());
        EXPECT_EQ (mixerFile.existsAsFile(), c.savesOnClose);
    }
}

TEST (ToolWindows, TheChokeSwitchIsAnAudioSetting)
{
    // "Ahogar platillos" comes from "audio-v4.xml" and goes back there at once, not into the mix.
    // With the program's theme, as the application draws the window.
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    // A scope guard: the pointer is never freed, and the deleter only resets the default look.
    // Being declared after the theme, it runs before the theme is destroyed, also when an ASSERT
    // leaves the test early, so JUCE keeps no pointer to a dead theme.
    const std::unique_ptr<void, void (*) (void*)> restoreLook (&theme, [] (void*)
                                                               { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); });
    ScopedAppData data;
    const auto audioFile = data.file (appdata::audioFile);
    ASSERT_TRUE (audioFile.getParentDirectory().createDirectory());
    // The file has to exist before the page is built, because the value expected right after
    // construction is the cymbalChoke="0" written here.
    ASSERT_TRUE (audioFile.replaceWithText ("<DEVICESETUP master=\"0.5\" hiHatCC4=\"1\" cymbalChoke=\"0\"/>"));
    PlayPage playPage;
    EXPECT_FALSE (playPage.getSession().getEngineControl().isCymbalChoke());

    playPage.openCymbals();
    auto& toggle = button (content (cymbals), "Ahogar platillos");
    windowinput::keepScreenshot (snapshot (content (cymbals)), "cymbal-window.png");
    EXPECT_FALSE (toggle.getToggleState());
    // Cleared after the window is open, so the last check concerns the click alone.
    data.file (appdata::mixerFile).deleteFile();
    click (toggle);
    EXPECT_TRUE (playPage.getSession().getEngineControl().isCymbalChoke());
    // No messages are pumped between the click and this read, so the setting must reach the disk
    // within the click itself.
    EXPECT_TRUE (AudioSettings::read (audioFile).cymbalChoke);
    EXPECT_FALSE (data.file (appdata::mixerFile).existsAsFile());
}

TEST (ToolWindows, CymbalDragStepsWriteTheMixerFileEffectsDragsOnRelease)
{
    ScopedAppData data;
    PlayPage playPage;
    const auto mixerFile = data.file (appdata::mixerFile);

    playPage.openCymbals();
    auto& attack = slider (content (cymbals), "Ataque");
    const float y = attack.getHeight() * 0.5f;
    const juce::Point<float> start { 30.0f, y };
    // The press only starts the gesture; the button stays down through the three steps below.
    attack.mouseDown (mouseEvent (attack, start, start, false, true));

    for (const float x : { 60.0f, 90.0f, 120.0f })
    {
        // With the file removed before each step, its return proves a write by that step and not
        // by an earlier one.
        mixerFile.deleteFile();
        attack.mouseDrag (mouseEvent (attack, { x, y }, start, true, true));
        ASSERT_TRUE (mixerFile.existsAsFile()) << "step at " << x;
        const auto xml = juce::parseXML (mixerFile);
        ASSERT_NE (xml, nullptr);
        // The first element's first child holds the attribute for cymbal 0, so the file and the
        // engine are compared for the same cymbal.
        EXPECT_FLOAT_EQ ((float) xml->getChildElement (0)->getChildElement (0)->getDoubleAttribute ("cyAttack"),
                         EngineTestAccess (playPage.getSession().getEngine()).cymbals[0].cyAttack.load());
    }
    attack.mouseUp (mouseEvent (attack, { 120.0f, y }, start, true, false));

    for (const auto& [title, name] : { std::pair { effects, "Reverb (0-1)" }, std::pair { mixer, "gain 6" } })
    {
        SCOPED_TRACE (title);
        // Both sides are plain char pointers, so this compares addresses. It works because the
        // pair was filled from the same constant; an equal literal written elsewhere might not
        // match.
        title == effects ? playPage.openFX() : playPage.openMixer();
        auto& s = slider (content (title), name);
        const bool vertical = s.isVertical();
        // Maps t from 0 to 1 onto the slider's long axis, keeping clear of both ends. A horizontal
        // slider 200 wide gives x = 20 + 0.5 * 100 = 70 for t = 0.5. On a vertical one y grows
        // downwards, so a larger t lies lower.
        const auto at = [&] (float t)
        {
            return vertical ? juce::Point<float> { s.getWidth() * 0.5f, 10.0f + t * (s.getHeight() - 40.0f) }
                            : juce::Point<float> { 20.0f + t * (s.getWidth() - 100.0f), s.getHeight() * 0.5f };
        };
        mixerFile.deleteFile();
        // The release is sent separately below, so that the file can be checked while the drag is
        // still in progress.
        drag (s, { at (0.2f), at (0.4f), at (0.6f) }, false);
        EXPECT_FALSE (mixerFile.existsAsFile());
        s.mouseUp (mouseEvent (s, at (0.6f), at (0.2f), true, false));
        EXPECT_TRUE (mixerFile.existsAsFile());
    }
}

TEST (ToolWindows, KitChangeClosesTheMixWindowsAndReopenedTheyShowTheNewKit)
{
    ScopedAppData data;
    TempFolder t;
    const auto kit = makeToolKit (t / "Kits/Jazz");
    PlayPage playPage;
    auto& engine = playPage.getSession().getEngine();
    EngineTestAccess inside (engine);

    // The kit's stored mix, made and saved while it was loaded.
    playPage.loadKit (kit);
    auto& mix = playPage.getSession().getMix();
    mix.set (piece::snare, strip::gain, 0.3f);
    mix.set (piece::snare, strip::reverb, 0.7f);
    auto crash1 = mix.getCymbal (0);
    crash1.cyAttack = 1.4f;
    mix.setCymbal (0, crash1);
    playPage.saveMixerSettings();
    // After an empty File is loaded the snare's gain must be back at 1.0. Without this step, the
    // 0.3 found later could simply be left over from the edits above instead of coming from the
    // stored mix.
    playPage.loadKit (juce::File());
    ASSERT_FLOAT_EQ (inside.channels[piece::snare].gain.load(), 1.0f);

    playPage.openCymbals();
    playPage.openFX();
    playPage.openMixer();
    playPage.openAudioSettings();
    // The mixer's sliders are named by piece number, and 6 is the snare. This reading of 1.0 is
    // the "before" value for the 0.3 expected after the kit change.
    EXPECT_DOUBLE_EQ (slider (content (mixer), "gain 6").getValue(), 1.0);

    playPage.loadKit (kit);
    // Null is stricter than hidden: these windows must be gone from the desktop, so references
    // into their content taken earlier may not be used.
    EXPECT_EQ (toolWindowTitled (cymbals), nullptr);
    EXPECT_EQ (toolWindowTitled (effects), nullptr);
    EXPECT_EQ (toolWindowTitled (mixer), nullptr);
    // The audio window shows the device and not the mix, so a kit change leaves it in place.
    EXPECT_NE (toolWindowTitled (audio), nullptr);

    playPage.openCymbals();
    playPage.openFX();
    playPage.openMixer();
    EXPECT_DOUBLE_EQ (slider (content (mixer), "gain 6").getValue(), 0.3);
    EXPECT_NEAR (slider (content (cymbals), "Ataque").getValue(), 1.4, 1e-6);
    // The predicate accepts every combo box, so this takes the first one found in the effects
    // window, which has to be the piece selector.
    auto* selector = findChild<juce::ComboBox> (content (effects), [] (juce::ComboBox&) { return true; });
    // Item ids are the piece number plus one, because JUCE reserves id 0 for "nothing selected";
    // the snare, piece 6, has id 7. The synchronous notification updates the sliders before the
    // next line reads one.
    selector->setSelectedId (piece::snare + 1, juce::sendNotificationSync);
    // The tolerance is needed because 0.7f widened to double is about 0.699999988, which is not
    // equal to 0.7.
    EXPECT_NEAR (slider (content (effects), "Reverb (0-1)").getValue(), 0.7, 1e-6);
}

TEST (ToolWindows, PresetClosesEffectsAndMixerAndTheyShowThePresetWhenReopened)
{
    ScopedAppData data;
    PlayPage playPage;
    playPage.openCymbals();
    playPage.openFX();
    playPage.openMixer();
    // Kept so that the later check can tell an untouched window from a new one with the same
    // title.
    auto* cymbalWindow = toolWindowTitled (cymbals);

    playPage.applyBuiltInPreset (4); // "Warm Cymbals": the cymbal group at 0.45, high -5

    EXPECT_EQ (toolWindowTitled (effects), nullptr);
    EXPECT_EQ (toolWindowTitled (mixer), nullptr);
    EXPECT_EQ (toolWindowTitled (cymbals), cymbalWindow); // presets carry no cymbal response

    playPage.openFX();
    playPage.openMixer();
    EXPECT_NEAR (slider (content (mixer), "gain 0").getValue(), 0.45, 1e-6);
    EXPECT_NEAR (slider (content (effects), "Agudos (dB)").getValue(), -5.0, 1e-6);
}

TEST (ToolWindows, TheMixerFaderFollowsTheInspectorsVolume)
{
    ScopedAppData data;
    PlayPage playPage;
    playPage.openMixer();
    auto& fader = slider (content (mixer), "gain 6");
    playPage.getPieceSelector().setSelectedId (piece::snare + 1, juce::sendNotificationSync);

    auto& volume = playPage.getInspector().volumeSlider;
    // Works from the slider's own range instead of a fixed value: with limits of 0 and 2 this
    // would set 0.6.
    volume.setValue (volume.getMinimum() + 0.3 * (volume.getMaximum() - volume.getMinimum()), juce::sendNotificationSync);
    const float gain = EngineTestAccess (playPage.getSession().getEngine()).channels[piece::snare].gain.load();
    // The fader starts at 1.0, so a gain still at 1.0 would let the wait below succeed without the
    // fader having moved.
    ASSERT_NE (gain, 1.0f);

    // The mixer's own timer brings the fader there (one tick is enough: MixerPanel tests);
    // the time-out only guards against a hang on a loaded machine.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return std::abs (fader.getValue() - gain) < 0.005; }, 5000))
        << fader.getValue() << " vs " << gain;
}

/** On a JACK server (scripts/test.sh runs one on its dummy backend): the mixer's meters
    follow a groove, and the audio window switches the output to none and back while the
    statistics line tells the truth. */
TEST (ToolWindowsJack, MetersMoveAndTheAudioWindowSwitchesToNoneAndBack)
{
    testjack::useTestServer();
    ScopedAppData data;
    {
        // The enclosing block destroys this probe before the page creates its own device manager.
        // What remains is the setup file, which must be written before the page is built.
        StudioDeviceManager probe;
        juce::OwnedArray<juce::AudioIODeviceType> types;
        probe.createAudioDeviceTypes (types);
        juce::String jackOutput;
        for (auto* type : types)
            if (type->getTypeName() == "JACK")
                jackOutput = testjack::scanOutputs (*type)[0];
        // The name also stays empty when there is no JACK device type at all, so both cases skip
        // the test.
        if (jackOutput.isEmpty())
            GTEST_SKIP() << "no JACK server reachable";

        auto state = testjack::deviceSetup (jackOutput);
        data.file (appdata::audioFile).getParentDirectory().createDirectory();
        state.writeTo (data.file (appdata::audioFile));
    }

    PlayPage playPage;
    auto& engine = playPage.getSession().getEngine();
    auto& manager = playPage.getSession().getDeviceManager();
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    // Copied while the device is open: it is needed later to find the entry in the output list,
    // after the device has been closed.
    const auto jackDevice = manager.getCurrentAudioDevice()->getName();
    auto& statistics = playPage.getStatisticsLine();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return statistics.getText().startsWith ("CPU audio: "); }, 5000));

    // A groove of kick, hi-hat and snare: the mixer's meters rise with it and fall after.
    playPage.openMixer();
    auto& panel = content (mixer);
    const auto meters = mixerpanel::layOut (panel.getLocalBounds());
    // Counts the pixels down the middle of a piece's meter that differ from the background colour.
    // Each call takes a new snapshot, so results from different moments can be compared; 30
    // coloured pixels in a meter 100 high give 30.
    const auto litHeight = [&] (PieceId p)
    {
        const auto image = snapshot (panel);
        const auto m = meters.columns[(size_t) p].meter;
        int lit = 0;
        for (int y = m.getY(); y < m.getBottom(); ++y)
            lit += image.getPixelAt (m.getCentreX(), y).getARGB() != mixerpanel::meterBackground ? 1 : 0;
        return lit;
    };
    float highest = 0.0f;
    int highestLit = 0;
    for (int step = 0; step < 16; ++step)
    {
        // Steps 0, 4, 8 and 12 are kicks, steps 2, 6, 10 and 14 are snares, and the odd steps are
        // hi-hats.
        const PieceId p = step % 4 == 0 ? piece::kick : (step % 4 == 2 ? piece::snare : piece::hihat);
        playPage.getSession().getEngineControl().setTestHit (p, 110);
        testsupport::pumpMessages (60);
        // The maximum is kept because the snare sounds only on every fourth step and its meter
        // falls in between; a single reading at the end could miss the peak.
        highest = std::max (highest, EngineTestAccess (engine).channels[piece::snare].meter.load());
        highestLit = std::max (highestLit, litHeight (piece::snare));
    }
    EXPECT_GT (highest, 0.05f);
    EXPECT_GT (highestLit, 5);
    // No hits are sent during this longer wait, so the meter has time to fall below its highest
    // point.
    testsupport::pumpMessages (1500);
    EXPECT_LT (litHeight (piece::snare), highestLit);

    // None: the line says so, and the program goes on.
    playPage.openAudioSettings();
    auto& selector = content (audio);
    // The output box is recognised by what it lists: the first combo box that has the current
    // device among its items.
    auto* outputs = findChild<juce::ComboBox> (selector, [&] (juce::ComboBox& b)
                                               {
                                                   for (int i = 0; i < b.getNumItems(); ++i)
                                                       if (b.getItemText (i) == jackDevice)
                                                           return true;
                                                   return false;
                                               });
    ASSERT_NE (outputs, nullptr);
    // Id -1 is the entry for no device.
    outputs->setSelectedId (-1, juce::sendNotificationSync);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return statistics.getText() == "Sin audio"; }, 5000))
        << statistics.getText();
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    // Nothing is measured here; a hit sent while no device is open must simply leave the program
    // running.
    playPage.getSession().getEngineControl().setTestHit (piece::snare, 100);
    testsupport::pumpMessages (100);

    // And back to the JACK device.
    for (int i = 0; i < outputs->getNumItems(); ++i)
        if (outputs->getItemText (i) == jackDevice)
            outputs->setSelectedId (outputs->getItemId (i), juce::sendNotificationSync);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return statistics.getText().startsWith ("CPU audio: "); }, 5000))
        << statistics.getText();
    // Waiting for the CPU text first matters, since the device pointer was null while the output
    // was set to none.
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), jackDevice);
}
