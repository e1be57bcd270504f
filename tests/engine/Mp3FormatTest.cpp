#include "engine/Mp3Format.h"
#include "engine/SongFormats.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using testsongs::TempFolder;

/** A signal in which every sample differs from its neighbours: a sweep plus a
    slower tone, so a seek that lands one sample off is plainly visible. */
float sweep (int channel, juce::int64 frame, double sampleRate)
{
    const double t = (double) frame / sampleRate;
    return (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (200.0 + 900.0 * t) * t + channel)
                    + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 97.0 * t));
}

bool lame (const juce::StringArray& options, const juce::File& wav, const juce::File& mp3)
{
    juce::StringArray args { "lame", "--quiet" };
    args.addArray (options);
    args.add (wav.getFullPathName());
    args.add (mp3.getFullPathName());
    juce::ChildProcess process;
    if (!process.start (args, 0) || !process.waitForProcessToFinish (60000))
        return false;
    return process.getExitCode() == 0 && mp3.getSize() > 0;
}

std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
{
    songs::Mp3Format format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
}

std::vector<float> readChannel (juce::AudioFormatReader& reader, int channel, juce::int64 start, int count)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, count);
    reader.read (&buffer, 0, count, start, true, true);
    return std::vector<float> (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + count);
}

double rmsDifference (const std::vector<float>& a, const float* b, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (a[(size_t) i] - b[i]) * (a[(size_t) i] - b[i]);
    return std::sqrt (sum / count);
}

struct Variant
{
    const char* name;
    double rate;
    int channels;
    juce::StringArray lameOptions;
    bool exactLength; // the LAME/Xing header tells the encoder's delay and padding
};
} // namespace

TEST (Mp3Format, LengthRateChannelsAndSampleAccurateSeeks)
{
    TempFolder temp;
    const std::vector<Variant> variants {
        { "stereo 44.1 kHz with a LAME header", 44100.0, 2, { "-b", "192" }, true },
        { "mono 48 kHz", 48000.0, 1, { "-b", "128", "-m", "m" }, true },
        { "ID3v2 tag in front", 44100.0, 2, { "-b", "160", "--tt", "Cancion", "--ta", "Banda", "--id3v2-only" }, true },
        { "no Xing/LAME header", 44100.0, 2, { "-b", "128", "-t" }, false },
    };

    for (const auto& v : variants)
    {
        SCOPED_TRACE (v.name);
        const auto wav = temp.file (juce::String (v.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz") + ".wav");
        const auto mp3 = wav.withFileExtension ("mp3");
        const double seconds = 3.0;
        ASSERT_TRUE (testsongs::writeSong (wav, v.rate, seconds, v.channels, sweep, 16));
        if (!lame (v.lameOptions, wav, mp3))
            GTEST_SKIP() << "lame is not installed";

        auto reader = open (mp3);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, v.rate);
        EXPECT_EQ ((int) reader->numChannels, v.channels);
        const auto sourceFrames = (juce::int64) std::llround (seconds * v.rate);
        if (v.exactLength)
            EXPECT_EQ (reader->lengthInSamples, sourceFrames);
        else // without the header the decoder cannot know the padding: whole frames
            EXPECT_GE (reader->lengthInSamples, sourceFrames);

        // The whole stream from the start, then reads after seeks to either side.
        const auto length = (int) reader->lengthInSamples;
        const auto whole = readChannel (*reader, v.channels - 1, 0, length);
        for (float s : whole)
            ASSERT_TRUE (std::isfinite (s));

        auto second = open (mp3);
        for (const juce::int64 start : { (juce::int64) 100000, (juce::int64) 1153, (juce::int64) 77777, (juce::int64) 5 })
        {
            SCOPED_TRACE (start);
            const int count = 2048;
            const auto part = readChannel (*second, v.channels - 1, start, count);
            // Decoding resumes a few frames early so the result is the stream's own audio,
            // at the very sample asked for: one sample off is far worse than the match.
            const double match = rmsDifference (part, whole.data() + start, count);
            const double offByOne = rmsDifference (part, whole.data() + start + 1, count);
            EXPECT_LT (match, 1.0e-3);
            EXPECT_GT (offByOne, 20.0 * match + 1.0e-3);
        }
    }
}

TEST (Mp3Format, RefusesWhatIsNotAnMp3AndPlaysADamagedOneWithFiniteSamples)
{
    TempFolder temp;
    const auto wav = temp.file ("source.wav");
    const auto mp3 = temp.file ("source.mp3");
    ASSERT_TRUE (testsongs::writeSong (wav, 44100.0, 2.0, 2, sweep, 16));
    if (!lame ({ "-b", "128" }, wav, mp3))
        GTEST_SKIP() << "lame is not installed";

    juce::MemoryBlock original;
    ASSERT_TRUE (mp3.loadFileAsData (original));

    // Random bytes and a WAV named .mp3: no reader.
    juce::Random random (7);
    juce::MemoryBlock noise (20000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    const auto noiseFile = temp.file ("noise.mp3");
    ASSERT_TRUE (noiseFile.replaceWithData (noise.getData(), noise.getSize()));
    const auto wavNamedMp3 = temp.file ("wave.mp3");
    ASSERT_TRUE (wav.copyFileTo (wavNamedMp3));
    for (const auto& f : { noiseFile, wavNamedMp3 })
    {
        auto reader = open (f);
        if (reader != nullptr) // a stray sync word may pass for a frame; then it must read safely
        {
            const auto samples = readChannel (*reader, 0, 0, (int) juce::jmin<juce::int64> (reader->lengthInSamples, 1 << 20));
            for (float s : samples)
                ASSERT_TRUE (std::isfinite (s));
        }
    }

    // Truncated and with bytes flipped: either refused or played with finite samples only.
    struct Damage
    {
        const char* name;
        std::function<void (juce::MemoryBlock&)> apply;
    };
    const std::vector<Damage> damages {
        { "truncated", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() / 3); } },
        { "flipped", [] (juce::MemoryBlock& b)
          {
              juce::Random r (3);
              for (size_t i = 600; i < b.getSize(); i += 97)
                  static_cast<juce::uint8*> (b.getData())[i] ^= (juce::uint8) (1 + r.nextInt (255));
          } },
        { "header only", [] (juce::MemoryBlock& b) { b.setSize (juce::jmin<size_t> (b.getSize(), 200)); } },
    };
    for (const auto& d : damages)
    {
        SCOPED_TRACE (d.name);
        auto bytes = original;
        d.apply (bytes);
        const auto damaged = temp.file (juce::String (d.name) + ".mp3");
        ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));
        auto reader = open (damaged);
        if (reader == nullptr)
            continue;
        EXPECT_LE (reader->lengthInSamples, 2 * 44100 + 4096);
        const auto samples = readChannel (*reader, 1, 0, (int) reader->lengthInSamples + 1000);
        for (float s : samples)
            ASSERT_TRUE (std::isfinite (s));
    }
}

TEST (Mp3Format, TheSongFormatsHaveNoOtherMp3Decoder)
{
    static_assert (JUCE_USE_MP3AUDIOFORMAT == 0, "the framework's MP3 decoder must not be built");
    juce::AudioFormatManager formats;
    songs::registerSongFormats (formats);
    int mp3Readers = 0;
    for (auto* f : formats)
        if (f->canHandleFile (juce::File ("/x/song.MP3")))
        {
            ++mp3Readers;
            EXPECT_EQ (f->getFormatName(), "MP3 file");
        }
    EXPECT_EQ (mp3Readers, 1);
    for (const char* ext : { "wav", "aiff", "flac", "ogg" })
        EXPECT_NE (formats.findFormatForFileExtension (ext), nullptr) << ext;
}

namespace
{
/** A PCM WAV header with the given fields and a little data after it. */
juce::MemoryBlock wavHeader (int channels, int bits, int blockAlign)
{
    juce::MemoryOutputStream out;
    const int dataBytes = 4096;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) channels);
    out.writeInt (44100);
    out.writeInt (44100 * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (int i = 0; i < dataBytes; ++i)
        out.writeByte ((char) (i * 7));
    return out.getMemoryBlock();
}
} // namespace

/** The WAV with a "cue " chunk of the claimed length (and 4 bytes of it) added at its end. */
juce::MemoryBlock withCueChunk (juce::MemoryBlock wav, juce::uint32 claimedLength)
{
    juce::MemoryOutputStream out;
    out.write (wav.getData(), wav.getSize());
    out.write ("cue ", 4);
    out.writeInt ((int) claimedLength);
    out.writeInt (0);
    auto block = out.getMemoryBlock();
    // The RIFF size covers the chunk as its header claims.
    const auto riffSize = (juce::uint32) (block.getSize() - 8);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &riffSize, 4);
    return block;
}

/** The WAV with a chunk of this id holding the text added at its end. */
juce::MemoryBlock withTextChunk (juce::MemoryBlock wav, const char* id, const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write (wav.getData(), wav.getSize());
    out.write (id, 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    if (text.size() & 1)
        out.writeByte (0);
    auto block = out.getMemoryBlock();
    const auto riffSize = (juce::uint32) (block.getSize() - 8);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &riffSize, 4);
    return block;
}

std::string repeated (const char* piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

juce::MemoryBlock truncated (const juce::MemoryBlock& bytes, size_t cut)
{
    return { bytes.getData(), bytes.getSize() - cut };
}

/** An AIFF file of 16-bit stereo whose 8-byte comment chunk claims this many comments and
    this length. */
juce::MemoryBlock aiffWithComments (int claimedComments, juce::uint32 claimedLength = 8)
{
    juce::MemoryOutputStream body;
    body.write ("AIFF", 4);
    body.write ("COMM", 4);
    body.writeIntBigEndian (18);
    body.writeShortBigEndian (2);        // channels
    body.writeIntBigEndian (256);        // frames
    body.writeShortBigEndian (16);       // bits
    const juce::uint8 rate44100[10] = { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 };
    body.write (rate44100, 10);
    body.write ("COMT", 4);
    body.writeIntBigEndian ((int) claimedLength);
    body.writeShortBigEndian ((short) claimedComments);
    body.writeIntBigEndian (0);
    body.writeShortBigEndian (0);
    body.write ("SSND", 4);
    body.writeIntBigEndian (8 + 256 * 4);
    body.writeIntBigEndian (0);
    body.writeIntBigEndian (0);
    for (int i = 0; i < 256 * 4; ++i)
        body.writeByte ((char) i);

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) body.getDataSize());
    out.write (body.getData(), body.getDataSize());
    return out.getMemoryBlock();
}

TEST (SongFormats, HeadersTheWavReaderCannotDecodeAreRefusedForSongsAsForKits)
{
    TempFolder temp;
    juce::AudioFormatManager formats;
    songs::registerSongFormats (formats);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool opens;
    };
    const Case cases[] = {
        { "stereo 16-bit", wavHeader (2, 16, 4), true },
        { "47872 channels: the reader never returned", wavHeader ((short) 47872, 16, 4), false },
        { "256 channels", wavHeader (256, 16, 512), true },
        { "512 channels of 32 bits, within the reader's frame buffer", wavHeader (512, 32, 2048), false },
        { "a sample size of 0: the reader divided by zero", wavHeader (2, 0, 0), false },
        { "12-bit samples", wavHeader (2, 12, 4), false },
        { "a cue chunk claiming 4 GB: the reader allocated it", withCueChunk (wavHeader (2, 16, 4), 0xFFFFFFFFu), false },
        { "a cue chunk that fits", withCueChunk (wavHeader (2, 16, 4), 4), true },
        // The reader parses "iXML" and "axml" chunks with the framework's recursive parser.
        { "iXML metadata of a recorder",
          withTextChunk (wavHeader (2, 16, 4), "iXML",
                         "<?xml version=\"1.0\"?><BWFXML><IXML_VERSION>1.5</IXML_VERSION><PROJECT>A &amp; B</PROJECT>"
                         "<SPEED><NOTE>x</NOTE></SPEED></BWFXML>"),
          true },
        { "iXML nested 60,000 deep: a stack overflow",
          withTextChunk (wavHeader (2, 16, 4), "iXML", "<BWFXML>" + repeated ("<a>", 60000)), false },
        { "axml nested 60,000 deep", withTextChunk (wavHeader (2, 16, 4), "axml", repeated ("<a x='1'>", 60000)), false },
        { "iXML with an entity that names itself: endless expansion",
          withTextChunk (wavHeader (2, 16, 4), "iXML", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>"), false },
        { "iXML that is not XML at all", withTextChunk (wavHeader (2, 16, 4), "iXML", "< < not xml"), true },
        { "iXML ending in a broken UTF-8 sequence: the parser read past it",
          withTextChunk (wavHeader (2, 16, 4), "iXML", "<BWFXML><A>\xc3"), false },
        { "AIFF without comments", aiffWithComments (0), true },
        { "AIFF claiming 32294 comments in 8 bytes", aiffWithComments (32294), false },
        { "AIFF whose comment chunk claims 4 GB and 65535 comments: seconds to open",
          aiffWithComments (65535, 0xFFFFFFFFu), false },
        { "AIFF whose sound data runs past the end of the file", truncated (aiffWithComments (0), 300), true },
    };
    for (const auto& c : cases)
    {
        const auto file = temp.file (juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789")
                                     + (juce::String (c.name).startsWith ("AIFF") ? ".aiff" : ".wav"));
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        EXPECT_EQ (reader != nullptr, c.opens) << c.name;
        if (reader != nullptr)
        {
            juce::AudioBuffer<float> buffer ((int) reader->numChannels, 512);
            EXPECT_TRUE (reader->read (&buffer, 0, 512, 0, true, true)) << c.name;
        }
    }
}

TEST (SongFormats, NonFiniteSamplesInAFloatFileReadAsSilence)
{
    TempFolder temp;
    // A 32-bit float WAV whose data holds NaN and infinity between ordinary samples.
    juce::MemoryOutputStream out;
    const float samples[] = { 0.25f, std::numeric_limits<float>::quiet_NaN(), -0.5f,
                              std::numeric_limits<float>::infinity(), 0.125f, -std::numeric_limits<float>::infinity() };
    out.write ("RIFF", 4);
    out.writeInt (36 + (int) sizeof (samples));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort (1);
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) sizeof (samples));
    out.write (samples, sizeof (samples));
    const auto file = temp.file ("nan.wav");
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));

    juce::AudioFormatManager formats;
    songs::registerSongFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> buffer (1, 6);
    ASSERT_TRUE (reader->read (&buffer, 0, 6, 0, true, false));
    const float expected[] = { 0.25f, 0.0f, -0.5f, 0.0f, 0.125f, 0.0f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (buffer.getSample (0, i), expected[i]) << i;
}
