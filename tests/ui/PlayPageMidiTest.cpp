/*
 * Drives the play page's MIDI side from end to end: messages go straight into the session's input
 * handler, the test runs the page's timer step by hand, and the results are read from labels,
 * buttons, the saved map file and the engine. The order matters, because a strike reaches the
 * engine at once while the log, the event count and the learning of a note wait for timerCallback.
 * Buttons are pressed by calling onClick directly, so their effect is there on the next line. Each
 * test builds its own page over its own data folder.
 */
#include "engine/AudioEngine.h"
#include "support/EngineTestAccess.h"
#include "ui/PlayPage.h"

#include "../midi/MidiTestSupport.h"
#include "core/AppDataFolder.h"

#include <gtest/gtest.h>

#include <memory>

// The play page's MIDI controls, without a window and without a real MIDI device.
namespace
{
using miditest::ScopedDataFolder;

// The cast picks the overload: JUCE also has a noteOn that takes a float velocity from 0 to 1, and
// a plain int would be ambiguous between the two.
juce::MidiMessage noteOn (int channel, int note, int velocity)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

// A page cut off from the outside. The data folder is declared before the page, so it is ready
// when the constructor body creates the page and is still there when the destructor drops it;
// swapping the members would break the first half of that.
struct PlayPageRig
{
    PlayPageRig()
    {
        playPage = std::make_unique<PlayPage>();
        playPage->stopTimer(); // the tests run the timer's steps themselves
        playPage->closeMidiDevice(); // a machine's own MIDI ports must not feed these tests
    }

    ~PlayPageRig() { playPage = nullptr; }

    // Takes the message in on the calling thread and does not run the timer, so a test can look at
    // the time between a strike and the page's reaction to it.
    void strike (int channel, int note, int velocity)
    {
        playPage->getSession().getMidiInputHandler().handleMessage (noteOn (channel, note, velocity));
    }

    ScopedDataFolder data;
    std::unique_ptr<PlayPage> playPage;
};
} // namespace

TEST (PlayPageMidi, NoDeviceGivesNoConnection)
{
    if (! juce::MidiInput::getAvailableDevices().isEmpty())
        GTEST_SKIP() << "a MIDI input is present on this machine";

    PlayPageRig rig;
    auto& m = *rig.playPage;
    m.refreshMidiDevices();

    // The message is the selector's placeholder, not an entry: the list stays empty and its own
    // text is "", so it cannot be chosen as a device.
    EXPECT_EQ (m.getMidiDeviceSelector().getNumItems(), 0);
    EXPECT_EQ (m.getMidiDeviceSelector().getText(), "");
    EXPECT_EQ (m.getMidiDeviceSelector().getTextWhenNothingSelected(), "Sin conexion MIDI");
    EXPECT_EQ (m.getMidiDeviceSelector().getTooltip(), "Sin conexion MIDI");
    EXPECT_EQ (m.getMidiConnectionLine().getText(), "Sin conexion MIDI");
    EXPECT_EQ (m.getMidiLabel().findColour (juce::Label::textColourId), juce::Colour (0xFFD66565));

    m.timerCallback(); // nothing arrives, nothing changes
    EXPECT_EQ (m.getMidiConnectionLine().getText(), "Sin conexion MIDI");
}

TEST (PlayPageMidi, LogViewAndEventCount)
{
    PlayPageRig rig;
    auto& m = *rig.playPage;

    EXPECT_FALSE (m.getMidiLog().isVisible());
    EXPECT_FALSE (m.getMidiClearButton().isVisible());
    EXPECT_EQ (m.getMidiLogButton().getButtonText(), "Ver MIDI");
    EXPECT_EQ (m.getMidiLogButton().getComponentID(), "ui-icon-midi");

    m.getMidiLogButton().onClick();
    EXPECT_TRUE (m.getMidiLog().isVisible());
    EXPECT_TRUE (m.getMidiClearButton().isVisible());
    EXPECT_EQ (m.getMidiLogButton().getButtonText(), "Ocultar MIDI");
    EXPECT_TRUE (m.getMidiLogButton().getToggleState());

    // Only this message gets a time stamp. It shows as 1.500, the controller message as 0.000, and
    // the controller's line has no note and velocity at its end.
    auto kick = noteOn (10, 36, 100);
    kick.setTimeStamp (1.5);
    m.getSession().getMidiInputHandler().handleMessage (kick);
    m.getSession().getMidiInputHandler().handleMessage (juce::MidiMessage::controllerEvent (10, 4, 64));
    m.timerCallback();

    EXPECT_EQ (m.getMidiLog().getText(), "1.500 | CH 10 | " + kick.getDescription() +
                                             " | Nota 36 | Velocity 100\n0.000 | CH 10 | " +
                                             juce::MidiMessage::controllerEvent (10, 4, 64).getDescription() + "\n");
    EXPECT_EQ (m.getMidiEventCount(), 2);
    EXPECT_EQ (m.getMidiConnectionLine().getText(), "Conectado: ninguno | Eventos: 2");

    m.getMidiClearButton().onClick();
    EXPECT_TRUE (m.getMidiLog().isEmpty());
    EXPECT_EQ (m.getMidiEventCount(), 0);

    // The log keeps the last lines of its ring; the count goes on past them.
    std::vector<juce::String> filler;
    for (int i = 0; i < MidiLogView::capacity; ++i)
        filler.push_back ("line " + juce::String (i));
    m.getMidiLog().append (filler);
    rig.strike (10, 38, 90);
    rig.strike (10, 38, 90);
    m.timerCallback();
    EXPECT_EQ (m.getMidiLog().getNumLines(), MidiLogView::capacity);
    EXPECT_EQ (m.getMidiLog().getLine (0), "line 2"); // the two oldest made room
    EXPECT_EQ (m.getMidiLog().getLine (MidiLogView::capacity - 1), MidiInputHandler::formatLogLine (noteOn (10, 38, 90)));
    EXPECT_TRUE (m.getMidiLog().getText().endsWith ("\n0.000 | CH 10 | " + noteOn (10, 38, 90).getDescription() +
                                                    " | Nota 38 | Velocity 90\n"))
        << m.getMidiLog().getText().getLastCharacters (120);
    EXPECT_EQ (m.getMidiConnectionLine().getText(), "Conectado: ninguno | Eventos: 2");

    m.getMidiLogButton().onClick();
    EXPECT_FALSE (m.getMidiLog().isVisible());
    EXPECT_EQ (m.getMidiLogButton().getButtonText(), "Ver MIDI");
    EXPECT_FALSE (m.getMidiLogButton().getToggleState());
}

TEST (PlayPageMidi, LearningTom1FromChannel2)
{
    PlayPageRig rig;
    auto& m = *rig.playPage;

    EXPECT_EQ (m.getStatusLine().getText(), "Clic para seleccionar");
    EXPECT_EQ (m.getLearnButton().getComponentID(), "mapping-idle");
    EXPECT_EQ (m.getPieceSelector().getNumItems(), 10);
    EXPECT_EQ (m.getPieceSelector().getSelectedId(), 1);
    EXPECT_EQ (m.getPieceSelector().getItemText (8), "Bombo");

    // Selector ids are the piece number plus 1, because JUCE uses id 0 for no selection. The
    // synchronous notification makes the page react before the next line; an asynchronous one
    // would wait for a message loop that does not run here.
    m.getPieceSelector().setSelectedId (piece::tom1 + 1, juce::sendNotificationSync);
    m.getLearnButton().onClick();
    EXPECT_EQ (m.getLearnButton().getComponentID(), "mapping-active");
    EXPECT_EQ (m.getLearnButton().getButtonText(), "Cancelar");
    EXPECT_EQ (m.getLearnButton().getTooltip(), "Cancelar la asignacion pendiente");
    EXPECT_EQ (m.getStatusLine().getText(), "Golpea: Tom 1");
    EXPECT_EQ (m.getStatusLine().findColour (juce::Label::textColourId), juce::Colour (0xFFFFD65A));

    rig.strike (2, 50, 1); // velocity 1 is never learned
    m.timerCallback();
    EXPECT_EQ (m.getLearnButton().getComponentID(), "mapping-active");

    rig.strike (2, 50, 100);
    m.timerCallback();
    EXPECT_EQ (m.getStatusLine().getText(), "Tom 1 asignado: CH 2 nota 50");
    EXPECT_EQ (m.getLearnButton().getComponentID(), "mapping-idle");
    EXPECT_EQ (m.getLearnButton().getButtonText(), "Mapear MIDI");
    EXPECT_EQ (m.getStatusLine().findColour (juce::Label::textColourId), juce::Colour (0xFFBCBCC2));
    EXPECT_EQ (m.getLastHitVelocity (piece::tom1), 100);
    EXPECT_GT (m.getLastHitTime (piece::tom1), 0.0);

    const auto json = juce::JSON::parse (rig.data.folder.getChildFile ("mapping-v2.json"));
    // The key joins channel and note: (2 - 1) x 128 + 50 = 178. A read of -1 would mean that the
    // assignment was not written.
    EXPECT_EQ ((int) json.getProperty ("n178", -1), 4);

    // The next strike of that pad plays Tom 1.
    EngineTestAccess (m.getSession().getEngine()).hitQueue.drain ([] (const HitEvent&) {});
    // The queue was emptied just before because the learning strikes may have left hits in it; the
    // single event found below is this strike's alone. No timer step is needed for it to arrive.
    rig.strike (2, 50, 77);
    std::vector<HitEvent> events;
    EngineTestAccess (m.getSession().getEngine()).hitQueue.drain ([&] (const HitEvent& e) { events.push_back (e); });
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].piece, piece::tom1);
    EXPECT_EQ (events[0].velocity, 77);
    EXPECT_EQ (events[0].note, 50);
}

TEST (PlayPageMidi, CancelRestoreAndPieceChange)
{
    PlayPageRig rig;
    auto& m = *rig.playPage;

    m.getLearnButton().onClick();
    rig.strike (1, 60, 90); // struck before the piece changes
    // The waiting strike was meant for the piece selected before. Changing the piece keeps
    // learning active but must drop that strike, or the timer would assign it to the snare. On
    // channel 1 the key is the note itself, hence the look-up of 60.
    m.getPieceSelector().setSelectedId (piece::snare + 1, juce::sendNotificationSync);
    EXPECT_EQ (m.getStatusLine().getText(), "Golpea: Tarola");
    m.timerCallback();
    EXPECT_EQ (m.getLearnButton().getComponentID(), "mapping-active");
    EXPECT_EQ (m.getSession().getMidiLearn().midiMap.count (60), 0u);

    m.getLearnButton().onClick();
    EXPECT_EQ (m.getStatusLine().getText(), "Mapeo cancelado");
    EXPECT_EQ (m.getLearnButton().getComponentID(), "mapping-idle");

    // Leaving the play tab while learning cancels the same way.
    m.getLearnButton().onClick();
    m.leavingPlayTab();
    EXPECT_EQ (m.getStatusLine().getText(), "Mapeo cancelado");
    EXPECT_FALSE (m.getSession().getMidiLearn().isLearnActive());

    // Emptying the map first makes the restore visible, as an untouched map would already equal
    // the factory one. Learning is started too, to show that restoring also ends it.
    m.getSession().getMidiLearn().midiMap.clear();
    m.getLearnButton().onClick();
    m.getRestoreMapButton().onClick();
    EXPECT_EQ (m.getStatusLine().getText(), "Mapa restaurado");
    EXPECT_EQ (m.getRestoreMapButton().getTooltip(), "Restaurar el mapeo MIDI de fabrica");
    EXPECT_EQ (m.getLearnButton().getComponentID(), "mapping-idle");
    EXPECT_EQ (m.getSession().getMidiLearn().midiMap, defaultMidiMap());
    EXPECT_TRUE (rig.data.folder.getChildFile ("mapping-v2.json").existsAsFile());
}

TEST (PlayPageMidi, UnwritableDataFolderKeepsTheNewMap)
{
    PlayPageRig rig;
    auto& m = *rig.playPage;

    // A data folder below a regular file cannot be created, even as root.
    const auto blocker = rig.data.folder.getChildFile ("blocker");
    blocker.replaceWithText ("file");
    appdata::setAppDataFolderOverride (blocker.getChildFile ("sub"));

    m.getPieceSelector().setSelectedId (piece::ride + 1, juce::sendNotificationSync);
    m.getLearnButton().onClick();
    rig.strike (3, 70, 90);
    m.timerCallback();

    EXPECT_EQ (m.getStatusLine().getText(), "No se pudo guardar el mapa");
    // A failed save changes only the message. The assignment stays in the session's map and in the
    // table the engine reads, so the pad plays the ride until the page is closed or the map
    // changes.
    EXPECT_EQ (m.getSession().getMidiLearn().midiMap.at (mapKey (3, 70)), piece::ride);
    EXPECT_EQ (EngineTestAccess (m.getSession().getEngine()).noteMap[(size_t) mapKey (3, 70)].load(), piece::ride);

    m.getRestoreMapButton().onClick();
    EXPECT_EQ (m.getStatusLine().getText(), "No se pudo guardar el mapa");
    // Restoring reaches the engine under the same failure: the slot for channel 3, note 70 goes
    // back to no piece.
    EXPECT_EQ (EngineTestAccess (m.getSession().getEngine()).noteMap[(size_t) mapKey (3, 70)].load(), piece::none);

    // The override is set through a free function and not on the page, so it is pointed back at
    // the rig's folder while the rig still exists.
    appdata::setAppDataFolderOverride (rig.data.folder);
}

TEST (PlayPageMidi, KickNoteSoundsInTheNextBlock)
{
    PlayPageRig rig;
    auto& engine = rig.playPage->getSession().getEngine();
    rig.playPage->getSession().getDeviceManager().closeAudioDevice(); // this test renders the blocks itself
    engine.prepareToRender (48000.0, 256);

    std::vector<float> left (256), right (256);
    float* outputs[] = { left.data(), right.data() };
    // A silent block first, exact to the sample, so that the sound measured after the strike can
    // only come from the strike.
    engine.renderBlock (outputs, 2, 256);
    for (float s : left)
        ASSERT_EQ (s, 0.0f);

    rig.strike (10, 36, 100);
    engine.renderBlock (outputs, 2, 256);

    float peak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
        peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (EngineTestAccess (engine).lastLayer[piece::kick].load(), -2); // the built-in kick
}

TEST (PlayPageMidi, TheSessionHoldsTheInputAndClosingItForgetsWhatCameBefore)
{
    PlayPageRig rig;
    auto& m = *rig.playPage;
    auto& session = m.getSession();
    EXPECT_FALSE (session.isMidiInputOpen());
    EXPECT_EQ (session.getMidiInputName(), "");

    // A message on the input's path: the pedal moves, a log line waits for the timer.
    m.getSession().getMidiInputHandler().handleMessage (juce::MidiMessage::controllerEvent (10, 4, 90));
    EXPECT_EQ (m.getSession().getEngineControl().snapshot().pedalPosition, 90);

    // Closing (from the page or the session itself) drops both; the page shows nothing of it.
    session.closeMidiInput();
    // The position was 90 right after the message and reads -1 once the input is closed, so a
    // pedal value from a closed device does not linger.
    EXPECT_EQ (m.getSession().getEngineControl().snapshot().pedalPosition, -1);
    std::vector<juce::String> lines;
    std::vector<LearnNote> notes;
    // Taken before any timer step: the queue is empty because closing emptied it, not because the
    // page had already fetched the line.
    session.getMidiInputQueues().takeAll (lines, notes);
    EXPECT_TRUE (lines.empty());

    // A device that is not there is not opened, and leaves none open.
    EXPECT_FALSE (session.openMidiInput ("no such MIDI input"));
    EXPECT_FALSE (session.isMidiInputOpen());
    EXPECT_EQ (session.getMidiInputIdentifier(), "");
}
