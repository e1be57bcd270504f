// A groove played into the engine as the MIDI input does (every message on its frame
// inside the block) while a take records from the engine's events: the take holds every
// message at its sent time as sent: note-ons with their notes and velocities, the module's
// note-offs, unmapped notes, the pedal and the cymbal grabs and releases; the notes
// without a note-off of their own get one 1/32 note later.

#include "TakeTestSupport.h"
#include "support/EngineTestAccess.h"

#include "engine/AudioEngine.h"
#include "engine/EngineEventHub.h"
#include "midi/MidiHitRouter.h"
#include "practice/TakeFile.h"
#include "practice/TakeRecorder.h"
#include "practice/TakeStore.h"

#include <gtest/gtest.h>

namespace
{
struct SentHit
{
    std::int64_t frame;
    juce::MidiMessage message;
};

/** 30 s of a rock groove at 112 bpm with human timing: kick, snare, hi-hat eighths with the
    pedal moving, crash hits grabbed at the edge. Frames from the start. */
std::vector<SentHit> groove (double rate)
{
    std::vector<SentHit> out;
    juce::Random random (42);
    const double eighth = rate * 60.0 / 112.0 / 2.0;
    for (int i = 0; (double) i * eighth < 30.0 * rate; ++i)
    {
        const auto at = [&] (double jitterMs) { return (std::int64_t) std::llround (i * eighth + jitterMs * rate / 1000.0); };
        const auto t = at (random.nextDouble() * 6.0);
        if (i % 4 == 1)
            out.push_back ({ t - 200, juce::MidiMessage::controllerEvent (10, 4, 20 + random.nextInt (80)) });
        out.push_back ({ t, juce::MidiMessage::noteOn (10, 42, (juce::uint8) (50 + random.nextInt (40))) });
        if (i % 4 == 0)
        {
            // The kick with the module's own note-off (velocity 64, so it tells from ours).
            out.push_back ({ t + 3, juce::MidiMessage::noteOn (10, 36, (juce::uint8) (90 + random.nextInt (37))) });
            out.push_back ({ t + 1900, juce::MidiMessage::noteOff (10, 36, (juce::uint8) 64) });
        }
        if (i % 8 == 5) // a pad mapped to nothing
            out.push_back ({ t + 50, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 70) });
        if (i % 4 == 2)
            out.push_back ({ at (random.nextDouble() * 8.0), juce::MidiMessage::noteOn (10, 38, (juce::uint8) (80 + random.nextInt (47))) });
        if (i % 16 == 0)
        {
            out.push_back ({ t + 5, juce::MidiMessage::noteOn (10, 49, (juce::uint8) 110) });
            out.push_back ({ t + (std::int64_t) (eighth * 1.5), juce::MidiMessage::aftertouchChange (10, 49, 100) });
            out.push_back ({ t + (std::int64_t) (eighth * 1.8), juce::MidiMessage::aftertouchChange (10, 49, 0) }); // let go
        }
    }
    std::stable_sort (out.begin(), out.end(), [] (const SentHit& a, const SentHit& b) { return a.frame < b.frame; });
    return out;
}
} // namespace

TEST (TakeGroove, aThirtySecondGrooveComesBackAsSentWithinAMillisecond)
{
    taketest::TempFolder tmp;
    const double rate = 48000.0;
    const int block = 256;

    AudioEngine engine;
    EngineTestAccess inside (engine);
    midimap::publishMidiMap (defaultMidiMap(), inside.noteMap);
    inside.hiHatCC4.store (true);
    engine.prepareToRender (rate, block);
    MidiHitRouter router (inside.noteMap, inside.pedalPosition,
                          inside.hiHatCC4, inside.hitQueue);
    router.recordSoundless (&inside.takeRecording);
    EngineEventHub hub;
    TakeRecorder recorder (tmp.folder);
    hub.addListener ([&] (const EngineEvent& e) { recorder.handle (e); });

    // Some time passes before "Grabar"; the groove starts a little after it.
    juce::AudioBuffer<float> out (2, block);
    for (int b = 0; b < 40; ++b)
        engine.renderBlock (out.getArrayOfWritePointers(), 2, block);
    hub.drain (inside.eventQueue);
    auto info = taketest::sampleInfo();
    info.songPlaying = false;
    info.metronomeOn = false;
    info.bpm = 112;
    info.startFrame = EngineControl (engine).framesRendered();
    ASSERT_TRUE (recorder.start (info));
    inside.takeRecording = true;

    const auto sent = groove (rate);
    const std::int64_t grooveStart = info.startFrame + 1000;
    size_t next = 0;
    const auto end = grooveStart + (std::int64_t) (31.0 * rate);
    for (std::int64_t frame = info.startFrame; frame < end; frame += block)
    {
        while (next < sent.size() && grooveStart + sent[next].frame < frame + block)
        {
            router.route (sent[next].message, (int) (grooveStart + sent[next].frame - frame));
            ++next;
        }
        engine.renderBlock (out.getArrayOfWritePointers(), 2, block);
        hub.drain (inside.eventQueue); // as the page's timer does, here after every block
    }
    const auto stopped = recorder.stop (EngineControl (engine).framesRendered());
    ASSERT_TRUE (stopped.journalOk);
    const auto converted = takestore::convertJournal (stopped.journal);
    ASSERT_TRUE (converted.ok);
    const auto take = readTakeFile (converted.take);
    ASSERT_TRUE (take.has_value());

    // Everything but the generated note-offs (velocity 0), in order, relative to the first.
    std::vector<juce::MidiMessage> got;
    std::vector<double> gotSeconds;
    int generated = 0;
    for (const auto& m : take->performance.messages)
    {
        if (m.message.isMetaEvent())
            continue;
        if (m.message.isNoteOff() && m.message.getVelocity() == 0)
        {
            ++generated;
            continue;
        }
        got.push_back (m.message);
        gotSeconds.push_back ((double) m.frame / rate);
    }
    int withoutOwnOff = 0;
    for (const auto& s : sent)
        withoutOwnOff += s.message.isNoteOn() && s.message.getNoteNumber() != 36 ? 1 : 0;
    EXPECT_EQ (generated, withoutOwnOff);
    ASSERT_EQ (got.size(), sent.size());
    double worstMs = 0.0;
    for (size_t i = 0; i < sent.size(); ++i)
    {
        SCOPED_TRACE (i);
        const double sentSeconds = (double) (sent[i].frame - sent[0].frame) / rate;
        worstMs = std::max (worstMs, std::abs ((gotSeconds[i] - gotSeconds[0]) - sentSeconds) * 1000.0);
        ASSERT_EQ (got[i].getRawDataSize(), sent[i].message.getRawDataSize());
        EXPECT_EQ (0, std::memcmp (got[i].getRawData(), sent[i].message.getRawData(), (size_t) got[i].getRawDataSize()));
    }
    EXPECT_LT (worstMs, 1.0);
    RecordProperty ("worst_offset_ms", juce::String (worstMs, 4).toStdString());
}
