/*
 * Checks the stereo WAV writer against JUCE's own WAV code. Seeded noise goes in pieces through
 * both writers, and the two files must match byte for byte, with the peak and non-finite count
 * recomputed from the same samples. A second test forces the large-file header and reads the
 * samples back with JUCE's reader; a third covers an open that fails. Each test works in its own
 * temporary folder.
 */
#include "render/StereoWavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Declared first in each test, so it is destroyed last, after the readers and writers that hold
// files inside it.
struct TempFolder
{
    // This only picks an unused name; the constructor creates the folder.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tiskalon-wav-test-" + juce::Uuid().toString(), "", false);
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

/** Two channels of frames: noise, with an infinity and NaNs among them when asked. */
std::vector<std::vector<float>> makeFrames (int frames, bool withNonFinite)
{
    // Seeding with the length gives the same noise on every run.
    juce::Random random (frames);
    std::vector<std::vector<float>> ch (2, std::vector<float> ((size_t) frames));
    for (auto& c : ch)
        for (auto& x : c)
            x = random.nextFloat() * 2.0f - 1.0f;
    // Index 9 needs at least ten frames, so the 7-frame case stays plain noise although it asks
    // for non-finite values.
    if (withNonFinite && frames > 9)
    {
        ch[0][3] = std::numeric_limits<float>::infinity();
        ch[1][9] = std::numeric_limits<float>::quiet_NaN();
        ch[1][(size_t) frames - 1] = -std::numeric_limits<float>::quiet_NaN();
        // The noise lies in [-1, 1), so 1.5 is the peak and also shows that values above full
        // scale are not clipped.
        ch[0][5] = 1.5f; // the finite peak
    }
    return ch;
}

/** The framework's writer, as the renders wrote their files before. */
void writeWithFramework (const juce::File& file, double rate, const std::vector<std::vector<float>>& ch,
                         int pieceFrames)
{
    // A FileOutputStream on an existing file starts at its end, so without this each case would
    // append to the previous one's file.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created; releasing before the null check would
    // leak it on failure. The writer's destructor then completes the header and closes the file on
    // return.
    stream.release();
    const int frames = (int) ch[0].size();
    for (int done = 0; done < frames; done += pieceFrames)
    {
        const float* pointers[2] = { ch[0].data() + done, ch[1].data() + done };
        ASSERT_TRUE (writer->writeFromFloatArrays (pointers, 2, std::min (pieceFrames, frames - done)));
    }
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

TEST (StereoWavWriter, WritesTheSameBytesAsTheFrameworksWavWriter)
{
    // Lengths around the vector width and across the writer's 64 Ki-frame buffer, in
    // pieces of odd and even sizes.
    struct Case
    {
        double rate;
        int frames, pieceFrames;
        bool nonFinite;
    };
    // With 70001 frames in pieces of 4097, the sixteenth piece covers frames 61455 to 65551 and so
    // straddles the buffer's end at 65536; 131072 frames fill the buffer exactly twice.
    const Case cases[] = { { 44100.0, 0, 1, false },    { 48000.0, 1, 1, false },       { 44100.0, 7, 3, true },
                           { 96000.0, 4096, 4096, true }, { 8000.0, 70001, 4097, true }, { 48000.0, 131072, 65536, false } };

    TempFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames at " + juce::String (c.rate));
        const auto ch = makeFrames (c.frames, c.nonFinite);
        const auto expected = temp.dir.getChildFile ("framework.wav");
        writeWithFramework (expected, c.rate, ch, c.pieceFrames);

        const auto ours = temp.dir.getChildFile ("ours.wav");
        ours.replaceWithText ("an older, longer file that the new one replaces entirely............");
        StereoWavWriter writer;
        ASSERT_TRUE (writer.open (ours, c.rate));
        for (int done = 0; done < c.frames; done += c.pieceFrames)
            ASSERT_TRUE (writer.write (ch[0].data() + done, ch[1].data() + done,
                                       std::min (c.pieceFrames, c.frames - done)));
        // Closing comes before the comparison because frames may still be in the writer's buffer.
        ASSERT_TRUE (writer.close());
        EXPECT_TRUE (bytesOf (ours) == bytesOf (expected));

        // The levels: the largest finite |x| and the count of the others.
        float peak = 0.0f;
        // Where the non-finite values were placed, this ends at 3 and the peak at 1.5.
        std::int64_t bad = 0;
        for (const auto& channel : ch)
            for (const float x : channel)
                std::isfinite (x) ? (void) (peak = std::max (peak, std::abs (x))) : (void) ++bad;
        EXPECT_EQ (writer.getPeak(), peak);
        EXPECT_EQ (writer.getNonFiniteCount(), bad);
    }
}

TEST (StereoWavWriter, LargeFilesGetAnRf64HeaderThatReadsBack)
{
    // The RF64 header from a small size on, so that the test need not write 4 GiB.
    TempFolder temp;
    const auto file = temp.dir.getChildFile ("large.wav");
    // Finite samples only, since a NaN never compares equal in the read-back below.
    const auto ch = makeFrames (1000, false);
    // 1000 frames x 2 channels x 4 bytes make 8000 bytes of audio, past the 4000 given here.
    StereoWavWriter writer (4000);
    ASSERT_TRUE (writer.open (file, 48000.0));
    ASSERT_TRUE (writer.write (ch[0].data(), ch[1].data(), 1000));
    ASSERT_TRUE (writer.close());

    const auto bytes = bytesOf (file);
    ASSERT_EQ (bytes.getSize(), 104u + 8000u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), 4), "RF64");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 1000);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_TRUE (reader->usesFloatingPointData);
    juce::AudioBuffer<float> back (2, 1000);
    ASSERT_TRUE (reader->read (&back, 0, 1000, 0, true, true));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (back.getSample (c, i), ch[(size_t) c][(size_t) i]) << c << " " << i;
}

TEST (StereoWavWriter, AFileThatCannotBeCreatedIsRefused)
{
    TempFolder temp;
    StereoWavWriter writer;
    EXPECT_FALSE (writer.open (temp.dir.getChildFile ("no/such/folder/out.wav"), 48000.0));
    const float x = 0.0f;
    // Writing after a failed open must report failure too.
    EXPECT_FALSE (writer.write (&x, &x, 1));
}
