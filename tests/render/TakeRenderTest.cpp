#include "../practice/TakeTestSupport.h"

#include "../tools/RenderToolRun.h"
#include "support/TestSongs.h"

#include "engine/AudioEngine.h"
#include "practice/TakeFile.h"
#include "render/TakeRender.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
/** Every sample of a file, both channels interleaved. */
std::vector<float> samplesOf (const juce::File& f, double* rate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
    if (reader == nullptr)
        return {};
    if (rate != nullptr)
        *rate = reader->sampleRate;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    std::vector<float> out;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            out.push_back (buffer.getSample (c, i));
    return out;
}

/** A take of a few bars with a song that started 1.5 s before it, at 80 % speed, and the
    metronome on. */
juce::File writeTake (const juce::File& folder, const juce::File& song, bool withDrums = true)
{
    auto info = taketest::sampleInfo();
    info.songPath = song.getFullPathName();
    info.songStart = 1.5;
    info.speed = 0.8;
    info.keepPitch = false;
    info.bpm = 120;
    info.beatsPerBar = 4;
    info.fileStart = 0.25;
    info.metronomeOn = withDrums;
    const auto take = folder.getChildFile ("take.mid");
    TakeFileWriter writer (info, take);
    for (int i = 0; i < (withDrums ? 16 : 0); ++i)
        writer.add (TakeEvent::midiMessage (info.startFrame + i * 6000, 0x99, i % 2 == 0 ? 36 : 38, 60 + i * 4));
    if (withDrums)
    {
        writer.add (TakeEvent::midiMessage (info.startFrame + 20000, 0xb9, 4, 100));
        writer.add (TakeEvent::midiMessage (info.startFrame + 30000, 0x99, 42, 90));
    }
    EXPECT_TRUE (writer.write (info.startFrame + 4 * 48000));
    return take;
}
} // namespace

TEST (TakeRender, theExportEqualsTiskalonRenderOfTheSameTakeAndPlaysTheSongFromItsPosition)
{
    taketest::TempFolder tmp;
    const auto song = tmp.file ("song.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 48000.0, 10.0, 2, testsongs::ramp));
    const auto take = writeTake (tmp.folder, song);

    TakeRenderJob job;
    job.take = take;
    job.out = tmp.file ("export.wav");
    TakeRenderReport report;
    ASSERT_EQ (takerender::render (job, report), juce::String());
    EXPECT_TRUE (report.songPlayed);
    EXPECT_EQ (report.songStartFrame, 0); // the song was 0.2 s in at the file's start
    EXPECT_EQ (report.hits, 17);

    const auto tool = rendertool::runTool ({ "--midi", take.getFullPathName(), "--out", tmp.file ("tool.wav").getFullPathName() });
    ASSERT_EQ (tool.exitCode, 0) << tool.output;
    EXPECT_EQ (tool.text ("take"), "1");

    const auto exported = samplesOf (job.out);
    const auto rendered = samplesOf (tmp.file ("tool.wav"));
    ASSERT_FALSE (exported.empty());
    ASSERT_EQ (exported.size(), rendered.size());
    EXPECT_TRUE (std::equal (exported.begin(), exported.end(), rendered.begin())) << "bit-identical";

    // The ramp song says where it is: the file starts with the song at 1.5 - 0.25 x 0.8 =
    // 1.3 s, so one second of output later it is at 2.1 s (0.02 a second, at volume 0.25).
    {
        TakeRenderJob songOnly = job;
        songOnly.take = writeTake (tmp.file ("songOnly"), song, false);
        songOnly.out = tmp.file ("songOnly.wav");
        ASSERT_EQ (takerender::render (songOnly, report), juce::String());
        const auto s = samplesOf (songOnly.out);
        ASSERT_GT (s.size(), 2u * 48000u);
        EXPECT_NEAR (s[2 * 48000], 0.25f * 0.02f * 2.1f, 0.0002f);
    }

    // FLAC at 24 bits holds the same render within its quantisation.
    job.out = tmp.file ("export.flac");
    job.format = takeexport::formatFor (job.out);
    ASSERT_EQ (takerender::render (job, report), juce::String());
    const auto flac = samplesOf (job.out);
    ASSERT_EQ (flac.size(), exported.size());
    float worst = 0.0f;
    for (size_t i = 0; i < flac.size(); ++i)
        worst = std::max (worst, std::abs (flac[i] - juce::jlimit (-1.0f, 1.0f, exported[i])));
    EXPECT_LT (worst, 2.0f / (1 << 23));
}

TEST (TakeRender, aCancelledExportLeavesNoFile)
{
    taketest::TempFolder tmp;
    const auto song = tmp.file ("song.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 48000.0, 10.0, 2, testsongs::ramp));
    TakeRenderJob job;
    job.take = writeTake (tmp.folder, song);
    job.out = tmp.file ("export.wav");
    TakeRenderReport report;
    int calls = 0;
    EXPECT_EQ (takerender::render (job, report, [&] (double) { return ++calls < 2; }), takerender::cancelledText);
    EXPECT_FALSE (job.out.exists());

    // A take whose song is gone cannot be exported as heard.
    song.deleteFile();
    EXPECT_TRUE (takerender::render (job, report).startsWith ("song file not found"));
}

TEST (TakeRender, aKitAtAnotherRateSoundsAsLongAndAsHighAtEveryExportRate)
{
    // A kit whose one snare is 441 frames at 44.1 kHz: 10 ms, whatever the rate it plays at.
    taketest::TempFolder tmp;
    const auto kit = tmp.file ("Kit");
    const auto sample = kit.getChildFile ("snare/hard/01.wav");
    sample.getParentDirectory().createDirectory();
    {
        std::vector<float> x (441);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5f * (float) std::sin (6.283185307 * 1000.0 * (double) i / 44100.0);
        auto out = std::make_unique<juce::FileOutputStream> (sample);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 44100.0, 1, 24, {}, 0));
        out.release();
        const float* channels[] = { x.data() };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, (int) x.size()));
    }
    auto info = taketest::sampleInfo();
    info.songPlaying = false;
    info.metronomeOn = false;
    const auto take = tmp.file ("take.mid");
    {
        TakeFileWriter writer (info, take);
        writer.add (TakeEvent::midiMessage (info.startFrame + 4800, 0x99, 38, 127));
        ASSERT_TRUE (writer.write (info.startFrame + 48000));
    }

    for (const double rate : { 44100.0, 48000.0 })
    {
        TakeRenderJob job;
        job.take = take;
        job.kitFolder = kit;
        job.sampleRate = rate;
        job.out = tmp.file ("export-" + juce::String ((int) rate) + ".wav");
        TakeRenderReport report;
        ASSERT_EQ (takerender::render (job, report), juce::String());
        double fileRate = 0.0;
        const auto s = samplesOf (job.out, &fileRate);
        EXPECT_EQ (fileRate, rate);
        // The sound lasts its 10 ms at the export's rate: read at another rate and played at
        // this one, it would be longer or shorter, and lower or higher.
        int first = -1, last = -1;
        for (int i = 0; i < (int) s.size() / 2; ++i)
            if (std::abs (s[(size_t) (2 * i)]) > 1.0e-4f)
            {
                first = first < 0 ? i : first;
                last = i;
            }
        ASSERT_GE (first, 0) << rate;
        EXPECT_NEAR (last - first, 0.01 * rate, 4.0) << rate;
    }
}
