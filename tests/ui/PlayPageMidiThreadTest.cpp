#include "engine/AudioEngine.h"
#include "support/EngineTestAccess.h"
#include "support/ScopedAppDataFolder.h"
#include "ui/PlayPage.h"

#include "core/AppDataFolder.h"

#include <gtest/gtest.h>

#include <thread>

// The live road of a hit with every thread in its place: a MIDI thread calls the
// page's input callback, an audio thread runs the engine's blocks (which drain
// the hit queue) and this thread, the message thread, runs the page's timer.
TEST (MidiThread, PageInputEngineAndTimerTogether)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tiskalon-midi-thread-" + juce::Uuid().toString(), "", false);
    folder.createDirectory();

    {
        testsupport::ScopedAppDataFolder data (folder);
        PlayPage playPage;
        playPage.stopTimer(); // this thread runs the timer's steps
        playPage.closeMidiDevice(); // only this test's messages
        auto& engine = playPage.getSession().getEngine();
        EngineTestAccess inside (engine);
        playPage.getSession().getDeviceManager().closeAudioDevice(); // the audio thread below runs the blocks
        engine.prepareToRender (48000.0, 256);
        inside.hiHatCC4 = true;

        // Factory notes, a velocity-0 note-on, an unmapped note and pedal moves.
        const int notes[] = { 36, 38, 42, 46, 49, 51 };
        std::vector<juce::MidiMessage> messages;
        int expectedEvents = 0;
        for (int i = 0; i < 8000; ++i)
        {
            if (i % 5 == 4)
                messages.push_back (juce::MidiMessage::controllerEvent (10, 4, i % 128));
            else if (i % 17 == 3)
                messages.push_back (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 0));
            else if (i % 19 == 7)
                messages.push_back (juce::MidiMessage::noteOn (3, 36, (juce::uint8) 90));
            else
                messages.push_back (juce::MidiMessage::noteOn (10, notes[i % 6], (juce::uint8) (1 + i % 127)));

            const auto& m = messages.back();
            expectedEvents += m.isController() || (m.isNoteOn (false) && m.getChannel() == 10) ? 1 : 0;
        }

        const int handledBefore = inside.handledEvents.load();
        std::atomic<bool> producing { true };
        std::atomic<int> linesShown { 0 };

        std::thread audio (
            [&]
            {
                std::vector<float> left (256), right (256);
                float* outputs[] = { left.data(), right.data() };
                for (;;)
                {
                    const bool last = ! producing.load();
                    engine.renderBlock (outputs, 2, 256);
                    if (last && inside.hitQueue.pending() == 0)
                        break;
                    std::this_thread::yield();
                }
            });

        std::thread midi (
            [&]
            {
                for (int i = 0; i < (int) messages.size(); ++i)
                {
                    // Below every bound, so nothing may be lost.
                    while (inside.hitQueue.pending() >= HitQueue::capacity - 2 ||
                           i - linesShown.load() >= (int) MidiInputQueues::capacity - 1)
                        std::this_thread::yield();
                    playPage.getSession().getMidiInputHandler().handleMessage (messages[(size_t) i]);
                }
                producing = false;
            });

        while (linesShown.load() < (int) messages.size())
        {
            playPage.timerCallback();
            linesShown = playPage.getMidiEventCount();
            std::this_thread::yield();
        }
        midi.join();
        audio.join();

        EXPECT_EQ (playPage.getMidiEventCount(), (int) messages.size());
        EXPECT_EQ (inside.handledEvents.load() - handledBefore, expectedEvents);
        EXPECT_EQ (playPage.getMidiLog().getNumLines(), std::min ((int) messages.size(), MidiLogView::capacity)); // a bounded ring
        EXPECT_GT (playPage.getLastHitTime (piece::kick), 0.0);
        EXPECT_FALSE (playPage.getSession().getMidiLearn().isLearnActive());
    }

    folder.deleteRecursively();
}
