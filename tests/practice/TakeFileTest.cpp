/*
 * Writes takes to temporary Standard MIDI Files with TakeFileWriter and checks what comes back. A
 * writer gets the info and the target file when built, then the events in frame order through
 * add(), and last the take's end frame in write(); only then is the file read. readTakeFile()
 * gives the messages as frames together with the info, while readSmf() gives JUCE's plain view of
 * tracks, tempos and ticks. Event frames run on the same clock as the info's startFrame, so they
 * don't begin at zero.
 */
#include "TakeTestSupport.h"

#include "practice/TakeFile.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
using taketest::TempFolder;

juce::MidiFile readSmf (const juce::File& f)
{
    juce::MidiFile midi;
    juce::FileInputStream in (f);
    // With false, JUCE adds no note-offs for unmatched note-ons, so the tests see just what the
    // file holds. A failed read marks the test as failed but still returns the MidiFile.
    EXPECT_TRUE (midi.readFrom (in, false));
    return midi;
}

struct Sent
{
    double seconds; // after the take's start
    int status, data1, data2;
};

/** The channel messages of the notes track, in seconds from the take's start. */
std::vector<Sent> channelMessages (const TakeFileContents& take)
{
    std::vector<Sent> out;
    for (const auto& m : take.performance.messages)
    {
        // Status bytes from 0x80 to 0xef are channel messages; the upper limit drops meta events,
        // whose first byte is 0xff. The size is tested first so that raw[1] and raw[2] exist,
        // which also leaves out two-byte messages such as program changes.
        const auto* raw = m.message.getRawData();
        if (m.message.getRawDataSize() >= 3 && raw[0] >= 0x80 && raw[0] < 0xf0)
            out.push_back ({ (double) m.frame / take.info.sampleRate - take.info.fileStart, raw[0], raw[1], raw[2] });
    }
    return out;
}
} // namespace

// Checks which note-offs the writer adds. A hit without its own gets one a 1/32 note later (0.5 s
// gives 0.575 s), an earlier hit of the same note closes the open one (38 at 2.01 s), and a
// note-off that was sent is kept without a second one (36 at 1.3 s).
TEST (TakeFile, notesControllersAndAftertouchComeBackAsSentWithTheTakesText)
{
    TempFolder tmp;
    auto info = taketest::sampleInfo();
    info.fileStart = 0.0;
    const auto target = tmp.file ("take.mid");
    const double rate = info.sampleRate;
    // Seconds from the take's start become an absolute frame, rounded to the nearest one.
    auto at = [&] (double s) { return info.startFrame + (std::int64_t) std::llround (s * rate); };

    TakeFileWriter writer (info, target);
    writer.add (TakeEvent::midiMessage (at (0.0), 0xb9, 4, 90));      // pedal
    writer.add (TakeEvent::midiMessage (at (0.5), 0x99, 42, 80));     // hi-hat, no note-off sent
    writer.add (TakeEvent::midiMessage (at (1.0), 0x99, 36, 127));    // kick ...
    writer.add (TakeEvent::midiMessage (at (1.3), 0x89, 36, 0));      // ... with its own note-off
    writer.add (TakeEvent::midiMessage (at (1.5), 0xa9, 49, 100));    // crash grabbed
    writer.add (TakeEvent::midiMessage (at (2.0), 0x91, 38, 64));     // snare on channel 2
    writer.add (TakeEvent::midiMessage (at (2.0 + 0.01), 0x91, 38, 70)); // flam: closes the first
    writer.add (TakeEvent::midiMessage (at (9.0), 0x99, 38, 0));      // a note-on of velocity 0 ends nothing open
    ASSERT_TRUE (writer.write (at (10.0)));

    const auto smf = readSmf (target);
    EXPECT_EQ (smf.getNumTracks(), 2);
    EXPECT_EQ (smf.getTimeFormat(), 960);

    const auto take = readTakeFile (target);
    ASSERT_TRUE (take.has_value());
    ASSERT_TRUE (take->isTake);
    EXPECT_EQ (take->info.toText(), info.toText());
    // The length follows the end frame given to write(), as the last message in the file is at
    // 2.085 s. A tick at 100 bpm is 0.6 s / 960 = 0.625 ms, so rounding to a tick stays within the
    // tolerance.
    EXPECT_NEAR (take->lengthSeconds, 10.0, 0.001);

    // At 100 bpm a 1/32 note lasts 0.075 s.
    const std::vector<Sent> expected {
        { 0.0, 0xb9, 4, 90 },    { 0.5, 0x99, 42, 80 },  { 0.575, 0x89, 42, 0 }, { 1.0, 0x99, 36, 127 },
        { 1.3, 0x89, 36, 0 },    { 1.5, 0xa9, 49, 100 }, { 2.0, 0x91, 38, 64 },  { 2.01, 0x81, 38, 0 },
        { 2.01, 0x91, 38, 70 },  { 2.085, 0x81, 38, 0 },
    };
    const auto got = channelMessages (*take);
    // Ten messages from eight events: three note-offs are added and the velocity 0 note-on at 9 s
    // leaves nothing. The size must match before the loop indexes both lists.
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (got[i].seconds, expected[i].seconds, 0.001);
        EXPECT_EQ (got[i].status, expected[i].status);
        EXPECT_EQ (got[i].data1, expected[i].data1);
        EXPECT_EQ (got[i].data2, expected[i].data2);
    }
}

TEST (TakeFile, barLinesFallOnTheMetronomesClicksThroughTempoChanges)
{
    TempFolder tmp;
    auto info = taketest::sampleInfo();
    info.bpm = 120;
    info.beatsPerBar = 4;
    const double rate = info.sampleRate;

    // A metronome that starts a bar 0.3 s before the take, at 120 bpm, and goes to 97 bpm at
    // beat 8: its beats fall on the floor of the exact times, as the engine's do.
    const std::int64_t downbeat = info.startFrame - (std::int64_t) (0.3 * rate);
    // The file starts at the downbeat, so the take's start lies about 0.3 s into it.
    info.fileStart = (double) (info.startFrame - downbeat) / rate;
    std::vector<std::int64_t> beats;
    // The running time stays unrounded and only the stored beat is floored, so rounding errors
    // don't add up. Beats 0 to 8 are 0.5 s apart, which puts beat 8 at 4 s; from there the gap is
    // 60 / 97, about 0.619 s.
    double t = (double) downbeat;
    for (int i = 0; i < 40; ++i)
    {
        beats.push_back ((std::int64_t) std::floor (t));
        t += rate * 60.0 / (i < 8 ? 120.0 : 97.0);
    }

    const auto target = tmp.file ("tempo.mid");
    TakeFileWriter writer (info, target);
    for (size_t i = 0; i < beats.size(); ++i)
    {
        // Beat 0 comes before the take's start and is still added, but it gets no kick.
        writer.add (TakeEvent::metronomeBeat (beats[i], (int) i % 4, 4, i < 8 ? 120.0f : 97.0f, true));
        if (beats[i] >= info.startFrame)
            writer.add (TakeEvent::midiMessage (beats[i], 0x99, 36, 100)); // on the click
    }
    ASSERT_TRUE (writer.write (beats.back()));

    auto smf = readSmf (target);
    juce::MidiMessageSequence tempos;
    smf.findAllTempoEvents (tempos);
    // One tempo for 120 bpm and one for 97: beats that keep the tempo must not add events of their
    // own.
    EXPECT_EQ (tempos.getNumEvents(), 2);
    juce::MidiMessageSequence bars;
    smf.findAllTimeSigEvents (bars);
    ASSERT_EQ (bars.getNumEvents(), 1);
    int numerator = 0, denominator = 0;
    bars.getEventPointer (0)->message.getTimeSignatureInfo (numerator, denominator);
    EXPECT_EQ (numerator, 4);
    EXPECT_EQ (denominator, 4);

    // Every kick sits on a whole beat of the file and on its click's time.
    smf.convertTimestampTicksToSeconds();
    // The conversion above changed smf in place, so the ticks need a second read of the file. Both
    // come from the same bytes, so index i is the same event in each.
    const auto* secondsTrack = smf.getTrack (1);
    size_t beat = 0;
    // Skips beat 0, so the first kick is matched with beat 1, 0.2 s into the take.
    while (beats[beat] < info.startFrame)
        ++beat;
    juce::MidiFile ticksFile = readSmf (target);
    const auto* tickNotes = ticksFile.getTrack (1);
    int checked = 0;
    for (int i = 0; i < tickNotes->getNumEvents(); ++i)
    {
        const auto& m = tickNotes->getEventPointer (i)->message;
        if (! m.isNoteOn())
            continue;
        SCOPED_TRACE (beat);
        EXPECT_EQ ((std::int64_t) m.getTimeStamp() % 960, 0) << "tick " << m.getTimeStamp();
        // With 960 ticks to a quarter note, the kick on beat 1 belongs at tick 960 and the one on
        // beat 8 at 7680, whatever the tempo.
        EXPECT_EQ ((std::int64_t) m.getTimeStamp() / 960, (std::int64_t) beat);
        EXPECT_NEAR (secondsTrack->getEventPointer (i)->message.getTimeStamp(), (double) (beats[beat] - downbeat) / rate,
                     0.001);
        ++beat;
        ++checked;
    }
    // Beats 1 to 39 have a kick, including the last one, which falls exactly on the end frame
    // passed to write(). The count also catches a loop that found no notes.
    EXPECT_EQ (checked, 39);
}

TEST (TakeFile, whatIsNotAStandardMidiFileIsNoTake)
{
    TempFolder tmp;
    const auto f = tmp.file ("not.mid");
    f.replaceWithText ("RIFF this is not MIDI");
    EXPECT_FALSE (readTakeFile (f).has_value());
    EXPECT_FALSE (readTakeFile (tmp.file ("missing.mid")).has_value());

    // A Standard MIDI File without a take's text reads, but is no take of ours.
    juce::MidiFile plain;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0);
    plain.addTrack (track);
    plain.setTicksPerQuarterNote (480);
    const auto g = tmp.file ("plain.mid");
    {
        // The stream must be destroyed at the end of this block, which flushes it, before the file
        // is read.
        juce::FileOutputStream out (g);
        plain.writeTo (out);
    }
    const auto read = readTakeFile (g);
    ASSERT_TRUE (read.has_value());
    EXPECT_FALSE (read->isTake);
}

TEST (TakeFile, aLongTakeStreamsThroughTheWriter)
{
    // Four hours of 12 hits a second: the writer holds a few seconds of them at a time.
    TempFolder tmp;
    auto info = taketest::sampleInfo();
    info.fileStart = 0.0;
    const auto target = tmp.file ("long.mid");
    TakeFileWriter writer (info, target);
    // At 48000 frames a second, 4000 frames are 1/12 s. The eight notes take turns, so the same
    // note returns after 32000 frames, about 0.67 s, well after its added note-off.
    const std::int64_t step = 4000;
    const std::int64_t count = 4 * 3600 * 12;
    for (std::int64_t i = 0; i < count; ++i)
        writer.add (TakeEvent::midiMessage (info.startFrame + i * step, 0x99, 36 + (int) (i % 8), 100));
    // The end is one step after the last hit.
    ASSERT_TRUE (writer.write (info.startFrame + count * step));
    const auto take = readTakeFile (target);
    ASSERT_TRUE (take.has_value());
    EXPECT_NEAR (take->lengthSeconds, (double) (count * step) / info.sampleRate, 0.002);
    std::int64_t ons = 0, offs = 0;
    for (const auto& m : take->performance.messages)
    {
        ons += m.message.isNoteOn() ? 1 : 0;
        offs += m.message.isNoteOff() ? 1 : 0;
    }
    EXPECT_EQ (ons, count);
    EXPECT_EQ (offs, count);
}
