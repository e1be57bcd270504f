#include "ChartMidi.h"

#include "engine/SongFolder.h"
#include "practice/chart/ChartScoring.h"
#include "practice/chart/ChartTake.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
chart::ChartReadResult readMidiChart (const juce::MemoryBlock& data, chart::Difficulty d = chart::Difficulty::expert,
                                      const chart::ChartFlags& flags = {})
{
    juce::MemoryInputStream in (data, false);
    return chart::readChartMidi (in, d, flags);
}

chart::ChartReadResult readTextChart (const juce::String& text, chart::Difficulty d = chart::Difficulty::expert,
                                      const chart::ChartFlags& flags = {})
{
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    return chart::readChartText (in, d, flags);
}

/** The test song written as a notes.chart: toms are the default there, cymbals marked. */
juce::String testSongAsChartText()
{
    juce::String t;
    t << "[Song]\n{\n  Name = \"Prueba\"\n  Resolution = 480\n  Offset = 0\n}\n"
      << "[SyncTrack]\n{\n  0 = TS 4\n  0 = B 120000\n  3840 = B 90000\n}\n"
      << "[Events]\n{\n  0 = E \"section Intro\"\n  3840 = E \"section Verse 1\"\n}\n"
      << "[ExpertDrums]\n{\n"
      << "  0 = N 0 0\n  0 = N 2 0\n  0 = N 66 0\n  480 = N 1 0\n  960 = N 0 0\n  960 = N 3 0\n  960 = N 67 0\n"
      << "  1440 = N 1 0\n  1920 = N 0 0\n  1920 = N 4 0\n  1920 = N 68 0\n  2400 = N 2 0\n  2880 = N 3 0\n"
      << "  3360 = N 4 0\n  3840 = N 0 0\n  4320 = N 1 0\n  4800 = N 32 0\n  5280 = N 1 0\n}\n"
      << "[HardDrums]\n{\n  240 = N 1 0\n  300 = N 2 0\n}\n";
    return t;
}

void expectTestSong (const chart::DrumChart& c, const chartmidi::TestSong& t)
{
    ASSERT_EQ (c.notes.size(), t.expert.size());
    for (size_t i = 0; i < c.notes.size(); ++i)
    {
        SCOPED_TRACE (i);
        // The file holds tempos in whole microseconds a quarter: 90 BPM is 666,667.
        EXPECT_NEAR (c.notes[i].seconds, t.song.seconds (t.expert[i].first), 2.0e-6);
        // Notes on one tick may come in either order; compare the set at that tick.
        const auto tick = t.expert[i].first;
        std::vector<int> want, got;
        for (size_t j = 0; j < c.notes.size(); ++j)
            if (t.expert[j].first == tick)
            {
                want.push_back (t.expert[j].second);
                got.push_back (c.notes[j].piece);
            }
        std::sort (want.begin(), want.end());
        std::sort (got.begin(), got.end());
        EXPECT_EQ (got, want);
    }
    ASSERT_EQ (c.sections.size(), 2u);
    EXPECT_EQ (c.sections[1].name, "Verse 1");
    EXPECT_DOUBLE_EQ (c.sections[1].seconds, 4.0);
    EXPECT_EQ (c.notes.front().section, 0);
    EXPECT_EQ (c.notes.back().section, 1);
    // Bar lines: two bars of 2 s at 120 BPM, then bars of 8/3 s at 90.
    ASSERT_GE (c.bars.size(), 4u);
    EXPECT_DOUBLE_EQ (c.bars[1], 2.0);
    EXPECT_DOUBLE_EQ (c.bars[2], 4.0);
    EXPECT_NEAR (c.bars[3], 4.0 + 8.0 / 3.0, 2.0e-6);
}
} // namespace

TEST (DrumChart, ReadsExpertDrumsFromMidiAndChartTextAlike)
{
    const auto t = chartmidi::testSong();
    const auto fromMidi = readMidiChart (chartmidi::writeMidi (t.song));
    ASSERT_TRUE (fromMidi.chart) << fromMidi.error;
    expectTestSong (*fromMidi.chart, t);

    const auto fromText = readTextChart (testSongAsChartText());
    ASSERT_TRUE (fromText.chart) << fromText.error;
    expectTestSong (*fromText.chart, t);

    // The 2x kick is a kick, and a cymbal note of the crash lane takes either crash.
    const auto& notes = fromMidi.chart->notes;
    EXPECT_TRUE (std::any_of (notes.begin(), notes.end(), [] (const auto& n) { return n.doubleKick && n.piece == piece::kick; }));
    const auto crash = std::find_if (notes.begin(), notes.end(), [] (const auto& n) { return n.piece == piece::crash1; });
    ASSERT_NE (crash, notes.end());
    EXPECT_TRUE (crash->accepted (piece::crash2));
    EXPECT_FALSE (crash->accepted (piece::ride));
}

TEST (DrumChart, EachDifficultyReadsOnlyItsOwnNotes)
{
    const auto t = chartmidi::testSong();
    const auto data = chartmidi::writeMidi (t.song);
    struct Case
    {
        chart::Difficulty d;
        size_t notes;
    } cases[] = { { chart::Difficulty::expert, t.expert.size() },
                  { chart::Difficulty::hard, 3 },
                  { chart::Difficulty::medium, 3 },
                  { chart::Difficulty::easy, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (chart::difficultyName (c.d));
        const auto r = readMidiChart (data, c.d);
        ASSERT_TRUE (r.chart) << r.error;
        EXPECT_EQ (r.chart->notes.size(), c.notes);
    }
    const auto hard = readTextChart (testSongAsChartText(), chart::Difficulty::hard);
    ASSERT_TRUE (hard.chart);
    EXPECT_EQ (hard.chart->notes.size(), 2u);
}

TEST (DrumChart, LayoutDelayAndDiscoFlip)
{
    chartmidi::Song s;
    s.notes = { { 0, 97 }, { 480, 98 }, { 960, 99 }, { 1440, 100 }, { 1920, 101 } };
    const auto data = chartmidi::writeMidi (s);
    const auto pieces = [] (const chart::ChartReadResult& r) {
        std::vector<int> p;
        for (const auto& n : r.chart->notes)
            p.push_back (n.piece);
        return p;
    };
    // A fifth lane and no tom markers: 5-lane drums (yellow and orange cymbals, blue and green toms).
    const auto five = readMidiChart (data);
    ASSERT_TRUE (five.chart);
    EXPECT_EQ (pieces (five), (std::vector<int> { piece::snare, piece::hihat, piece::tom2, piece::crash1, piece::tom3 }));

    // song.ini's delay puts every note later; pro_drums=true reads yellow/blue/green as cymbals.
    chart::ChartFlags flags;
    flags.proDrums = true;
    flags.delayMs = 250.0;
    const auto pro = readMidiChart (data, chart::Difficulty::expert, flags);
    ASSERT_TRUE (pro.chart);
    EXPECT_EQ (pieces (pro), (std::vector<int> { piece::snare, piece::hihat, piece::ride, piece::crash1, piece::tom3 }));
    EXPECT_NEAR (pro.chart->notes[0].seconds, 0.25, 1.0e-9);

    // Disco flip: red and yellow cymbal swap while it holds.
    chartmidi::Song d;
    d.notes = { { 0, 97 }, { 0, 98 }, { 960, 97 }, { 960, 98 } };
    d.drumText = { { 0, "[mix 3 drums0d]" }, { 900, "[mix 3 drums0]" } };
    const auto flipped = readMidiChart (chartmidi::writeMidi (d));
    ASSERT_TRUE (flipped.chart);
    auto p = pieces (flipped);
    std::sort (p.begin(), p.begin() + 2);
    EXPECT_EQ (p[0], piece::hihat);
    EXPECT_EQ (p[1], piece::snare);
    EXPECT_EQ (flipped.chart->notes[2].piece + flipped.chart->notes[3].piece, piece::snare + piece::hihat);
}

TEST (DrumChart, DamagedChartsGiveAReasonNotACrash)
{
    const auto good = chartmidi::writeMidi (chartmidi::testSong().song);
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    chartmidi::Song noDrums;
    auto noDrumsData = chartmidi::writeMidi (noDrums);
    // Rename the drum track so that no PART DRUMS is left.
    auto* bytes = static_cast<char*> (noDrumsData.getData());
    for (size_t i = 0; i + 10 <= noDrumsData.getSize(); ++i)
        if (std::memcmp (bytes + i, "PART DRUMS", 10) == 0)
            bytes[i] = 'X';

    for (const auto* data : { &truncated, &noDrumsData })
    {
        const auto r = readMidiChart (*data);
        EXPECT_FALSE (r.chart);
        EXPECT_TRUE (r.error.isNotEmpty());
    }
    for (const char* text : { "[SyncTrack]\n{\n 0 = B 0\n}\n[ExpertDrums]\n{\n 0 = N 0 0\n}\n",
                              "[SyncTrack]\n{\n 0 = B 1\n}\n[ExpertDrums]\n{\n 999999999999 = N 0 0\n}\n" })
    {
        const auto r = readTextChart (text);
        EXPECT_FALSE (r.chart) << text;
    }
    // Text that is no chart at all reads as an empty one.
    const auto empty = readTextChart ("\x01\x02 not a chart {{{ }}} = = =");
    ASSERT_TRUE (empty.chart);
    EXPECT_TRUE (empty.chart->notes.empty());
}

TEST (ChartScorer, MatchesEachStrokeToTheNearestUnplayedNoteOfItsPiece)
{
    chart::DrumChart c;
    const auto note = [] (double s, PieceId p) {
        chart::ChartNote n;
        n.seconds = s;
        n.piece = p;
        n.accepts = (std::uint16_t) (1u << p);
        return n;
    };
    c.notes = { note (1.0, piece::snare), note (1.1, piece::snare), note (2.0, piece::kick), note (3.0, piece::snare) };
    chart::ChartScoringOptions options;
    options.compensationMs = 10.0;

    const auto scored = chart::scoreStrokes (c,
                                             { { 1.03, piece::snare, 90 },  // 1.0 late by 20 ms: perfect
                                               { 1.06, piece::snare, 90 },  // 1.1 is left: early by 50 ms
                                               { 1.50, piece::snare, 90 },  // nothing near: extra
                                               { 2.09, piece::tom1, 90 },   // the wrong piece: extra, the kick is missed
                                               { 2.5, piece::pedal, 40 },   // the foot on the hi-hat: neither
                                               { 3.05, piece::snare, 90 } }, // late by 40 ms
                                             options);
    const auto& r = scored.noteResults();
    EXPECT_EQ (r[0].state, chart::NoteState::perfect);
    EXPECT_NEAR (r[0].offsetMs, 20.0, 1.0e-9);
    EXPECT_EQ (r[1].state, chart::NoteState::early);
    EXPECT_NEAR (r[1].offsetMs, -50.0, 1.0e-9);
    EXPECT_EQ (r[2].state, chart::NoteState::missed);
    EXPECT_EQ (r[3].state, chart::NoteState::late);

    const auto all = scored.figures();
    EXPECT_EQ (all.notes, 4);
    EXPECT_EQ (all.hit, 3);
    EXPECT_EQ (all.perfect, 1);
    EXPECT_EQ (all.missed, 1);
    EXPECT_EQ (all.extra, 2);
    EXPECT_NEAR (all.meanMs, 10.0 / 3.0, 1.0e-9);
    EXPECT_EQ (scored.pieceFigures (piece::snare).extra, 1);
    EXPECT_EQ (scored.pieceFigures (piece::tom1).extra, 1);
    EXPECT_EQ (scored.pieceFigures (piece::kick).missed, 1);

    // Live: a note is missed once its window has passed, not before.
    chart::ChartScorer live (c, {});
    live.advanceTo (1.06);
    EXPECT_EQ (live.noteResults()[0].state, chart::NoteState::waiting);
    live.advanceTo (1.0705);
    EXPECT_EQ (live.noteResults()[0].state, chart::NoteState::missed);
    EXPECT_EQ (live.noteResults()[1].state, chart::NoteState::waiting);
}

TEST (ChartTake, ATakeWithItsSongMapsItsTimeBySongStartAndSpeed)
{
    TakeFileContents take;
    take.isTake = true;
    take.info.sampleRate = 48000.0;
    take.info.songPath = "/music/song.ogg";
    take.info.songPlaying = true;
    take.info.songStart = 10.0;
    take.info.speed = 0.5;
    take.info.fileStart = 1.0;
    take.performance.messages.push_back ({ 48000 * 3, juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100) });
    take.performance.messages.push_back ({ 48000 * 3, juce::MidiMessage::noteOn (10, 127, (juce::uint8) 100) });
    auto strokes = chart::strokesFromTake (take, defaultMidiMap());
    ASSERT_EQ (strokes.size(), 1u); // the unmapped note is no stroke
    EXPECT_EQ (strokes[0].piece, piece::snare);
    EXPECT_DOUBLE_EQ (strokes[0].seconds, 10.0 + (3.0 - 1.0) * 0.5);

    take.isTake = false; // any MIDI file: its time 0 is the song's start
    strokes = chart::strokesFromTake (take, defaultMidiMap());
    EXPECT_DOUBLE_EQ (strokes[0].seconds, 3.0);
}

TEST (SongIni, ReadsTheSongSectionInAnyCase)
{
    const auto ini = songfolder::readSongIni (juce::String::fromUTF8 ("; comment\r\n[Song]\r\nName = Canción ñ\r\nARTIST=Grupo\r\n"
                                         "delay = -120\r\npro_drums = True\r\nsong_length = 180000\r\n"
                                         "five_lane_drums = maybe\r\n[other]\r\nname = not this\r\n"));
    EXPECT_EQ (ini.name, juce::String::fromUTF8 ("Canción ñ"));
    EXPECT_EQ (ini.artist, "Grupo");
    ASSERT_TRUE (ini.delayMs);
    EXPECT_DOUBLE_EQ (*ini.delayMs, -120.0);
    EXPECT_EQ (ini.proDrums, std::optional<bool> (true));
    EXPECT_FALSE (ini.fiveLane);
    EXPECT_DOUBLE_EQ (ini.songLengthMs, 180000.0);
    for (const char* delay : { "1e400", "1e9999999999", "12abc", "", "--3", "0x10" })
        EXPECT_FALSE (songfolder::readSongIni (juce::String ("[song]\ndelay = ") + delay + "\n").delayMs) << delay;
    EXPECT_EQ (songfolder::readSongIni ("[song]\ndelay = +2.5e2\n").delayMs, std::optional<double> (250.0));
}

TEST (SongIni, TextOfAnyEncodingAFolderMayHold)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        const char* text; // UTF-8
    } cases[] = {
        { { 'n', 0xc3, 0xb1 }, "n\xc3\xb1" },                     // UTF-8
        { { 0xef, 0xbb, 0xbf, 'a', 0xc3, 0xa1 }, "a\xc3\xa1" },   // with its byte-order mark
        { { 0xff, 0xfe, 'a', 0, 0xf1, 0 }, "a\xc3\xb1" },         // UTF-16, little end first
        { { 'C', 'a', 'n', 'c', 'i', 0xf3, 'n' }, "Canci\xc3\xb3n" }, // Latin-1, not UTF-8
        { { 'a', 0xe2, 0x82 }, "a\xc3\xa2\xc2\x82" },           // a broken sequence at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ (songfolder::textFromBytes (c.bytes.data(), c.bytes.size()), juce::String::fromUTF8 (c.text));
    EXPECT_TRUE (songfolder::textFromBytes (nullptr, 0).isEmpty()); // an empty file's block has no data

}

TEST (SongFolder, FindsChartAndStemsAndSkipsWhatIsNoFile)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tiskalon-song-folder", "", false);
    ASSERT_TRUE (dir.createDirectory());
    dir.getChildFile ("song.ini").replaceWithText ("[song]\nname = Prueba\nartist = Grupo\n");
    for (const char* name : { "song.ogg", "drums_1.opus", "Drums_2.ogg", "guitar.mp3", "notes.txt", "cover.png" })
        dir.getChildFile (name).replaceWithText ("x");
    dir.getChildFile ("notes.mid").createDirectory(); // not a file: no chart
    const auto folder = songfolder::readSongFolder (dir);
    ASSERT_TRUE (folder);
    EXPECT_EQ (folder->ini.name, "Prueba");
    EXPECT_EQ (folder->chartFile, juce::File());
    EXPECT_EQ (folder->stems.size(), 4u);
    EXPECT_EQ (folder->drumStems.size(), 2u);
    EXPECT_FALSE (songfolder::readSongFolder (dir.getChildFile ("notes.mid")));
    dir.deleteRecursively();
}
