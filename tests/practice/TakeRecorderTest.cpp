#include "TakeTestSupport.h"

#include "practice/TakeFile.h"
#include "practice/TakeRecorder.h"
#include "practice/TakeStore.h"

#include <gtest/gtest.h>

namespace
{
EngineEvent hit (std::int64_t frame, int note, int velocity, int channel = 10)
{
    EngineEvent e;
    e.kind = EngineEvent::Kind::hit;
    e.frame = frame;
    e.piece = 8;
    e.note = note;
    e.velocity = velocity;
    e.channel = channel;
    return e;
}

EngineEvent beat (std::int64_t frame, int index)
{
    EngineEvent e;
    e.kind = EngineEvent::Kind::beat;
    e.frame = frame;
    e.beat = index;
    e.beatsPerBar = 4;
    e.bpm = 120.0f;
    e.audible = true;
    return e;
}

std::vector<std::pair<double, juce::MidiMessage>> recordedChannelMessages (const TakeFileContents& take)
{
    std::vector<std::pair<double, juce::MidiMessage>> out;
    for (const auto& m : take.performance.messages)
        if (! m.message.isMetaEvent())
            out.push_back ({ (double) m.frame / take.info.sampleRate - take.info.fileStart, m.message });
    return out;
}
} // namespace

TEST (TakeRecorder, whatTheEngineReportsBecomesTheTakeStartingOnTheBarsDownbeat)
{
    taketest::TempFolder tmp;
    TakeRecorder recorder (tmp.folder);
    const double rate = 48000.0;

    // The metronome runs at 120 bpm (a beat every 24000 frames) before "Grabar".
    for (int i = 0; i < 6; ++i)
        recorder.handle (beat (24000 * i, i % 4));
    auto info = taketest::sampleInfo();
    info.startFrame = 24000 * 5 + 6000; // in the bar that began at beat 4
    ASSERT_TRUE (recorder.start (info));
    EXPECT_TRUE (recorder.isRecording());
    EXPECT_DOUBLE_EQ (recorder.currentInfo().fileStart, (24000.0 + 6000.0) / rate);

    recorder.handle (hit (info.startFrame - 10, 36, 100)); // before "Grabar": not in the take
    recorder.handle (hit (info.startFrame + 480, 36, 101));
    EngineEvent pedal;
    pedal.kind = EngineEvent::Kind::pedal;
    pedal.frame = info.startFrame + 960;
    pedal.channel = 10;
    pedal.value = 77;
    recorder.handle (pedal);
    EngineEvent choke = hit (info.startFrame + 1440, 49, 0);
    choke.kind = EngineEvent::Kind::choke;
    choke.value = 100;
    recorder.handle (choke);
    EngineEvent test = hit (info.startFrame + 1500, -1, 90, 0); // "Probar pieza": not played
    recorder.handle (test);
    recorder.handle (beat (24000 * 6, 2));

    // The device restarts: the engine clock begins again at 0, the take's runs on.
    recorder.handle (hit (24000, 38, 64, 2));
    const auto stopped = recorder.stop (48000);
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_TRUE (stopped.journalOk);
    EXPECT_EQ (stopped.events, 5);

    const auto converted = takestore::convertJournal (stopped.journal);
    ASSERT_TRUE (converted.ok);
    EXPECT_EQ (converted.take.getFileName(), juce::String::fromUTF8 ("2026-12-25 14-30-05 Canción ñ.mid"));
    const auto take = readTakeFile (converted.take);
    ASSERT_TRUE (take.has_value());
    const auto got = recordedChannelMessages (*take);
    struct Expected
    {
        double seconds;
        int status, data1, data2;
    };
    // At 120 bpm a 1/32 note is 0.0625 s; the snare after the restart lands where the clock stopped.
    const std::vector<Expected> expected { { 0.01, 0x99, 36, 101 }, { 0.02, 0xb9, 4, 77 }, { 0.03, 0xa9, 49, 100 },
                                           { 0.0725, 0x89, 36, 0 }, { 0.375, 0x91, 38, 64 }, { 0.4375, 0x81, 38, 0 } };
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto* raw = got[i].second.getRawData();
        EXPECT_NEAR (got[i].first, expected[i].seconds, 0.001);
        EXPECT_EQ (raw[0], expected[i].status);
        EXPECT_EQ (raw[1], expected[i].data1);
        EXPECT_EQ (raw[2], expected[i].data2);
    }
    EXPECT_NEAR (take->lengthSeconds, 0.875, 0.001);
    EXPECT_EQ (take->info.bpm, 120);
    EXPECT_EQ (take->info.beatsPerBar, 4);
}

TEST (TakeRecorder, aJournalThatCannotBeCreatedRecordsNothing)
{
    taketest::TempFolder tmp;
    tmp.file ("file").replaceWithText ("x");
    TakeRecorder recorder (tmp.file ("file").getChildFile ("Tomas"));
    EXPECT_FALSE (recorder.start (taketest::sampleInfo()));
    EXPECT_FALSE (recorder.isRecording());
    recorder.handle (hit (1000000, 36, 100));
    EXPECT_EQ (recorder.stop (2000000).events, 0);
}
