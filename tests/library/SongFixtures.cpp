#include "SongFixtures.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cmath>

namespace songfixtures
{
namespace
{
constexpr int mp3SamplesPerFrame = 1152;
// 144 * 128000 / 44100 is 417.96, cut down to whole bytes.
constexpr int mp3FrameBytes = 417; // 128 kbit/s at 44.1 kHz, no padding

int mp3FrameCount (double seconds)
{
    // Rounds up to whole frames: 0.5 s is 22050 samples, or 19.14 frames, so 20 are written. Zero
    // seconds still gives one frame.
    return juce::jmax (1, (int)std::ceil (seconds * 44100.0 / mp3SamplesPerFrame));
}

bool writeSilentMp3 (const juce::File& file, double seconds)
{
    juce::MemoryBlock data;

    for (int f = 0; f < mp3FrameCount (seconds); ++f)
    {
        // Sync, MPEG-1, layer III, no CRC; 128 kbit/s, 44.1 kHz; mono. The side
        // information and main data stay zero: every granule is silent.
        juce::uint8 frame[mp3FrameBytes] = {0xFF, 0xFB, 0x90, 0xC0};
        data.append (frame, sizeof (frame));
    }

    file.deleteFile();
    return file.replaceWithData (data.getData(), data.getSize());
}

std::unique_ptr<juce::AudioFormat> formatNamed (const juce::String& format)
{
    if (format == "wav")
        return std::make_unique<juce::WavAudioFormat>();
    if (format == "flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (format == "ogg")
        return std::make_unique<juce::OggVorbisAudioFormat>();
    // An unknown format name gives an empty pointer, which writeSong turns into false.
    return {};
}

TagLib::String toTagLib (const juce::String& text)
{
    // toStdString yields UTF-8, and TagLib has to be told so because it assumes Latin-1 by
    // default.
    return TagLib::String (text.toStdString(), TagLib::String::UTF8);
}
} // namespace

TempFolder::TempFolder()
    // A random name: tests run as parallel processes, and two of them picking the same
    // "next free" name would delete each other's files.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("tiskalon-library-test-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

double mp3Seconds (double seconds)
{
    // The real length after rounding up to frames: 0.5 s asked for becomes 20 * 1152 / 44100,
    // about 0.522 s.
    return mp3FrameCount (seconds) * mp3SamplesPerFrame / 44100.0;
}

bool writeSong (const juce::File& file, const juce::String& format, double seconds, double sampleRate)
{
    file.getParentDirectory().createDirectory();

    if (format == "mp3")
        return writeSilentMp3 (file, seconds);

    auto audioFormat = formatNamed (format);

    if (audioFormat == nullptr)
        return false;

    // JUCE's file output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream());

    if (out == nullptr)
        return false;

    const int quality = format == "ogg" ? 4 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (out.get(), sampleRate, 1, 16, {}, quality));

    // Without a writer the stream still belongs to out, which closes it on return.
    if (writer == nullptr)
        return false;

    out.release(); // the writer owns the stream now

    const auto numSamples = (int)std::round (seconds * sampleRate);
    juce::AudioBuffer<float> tone (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        tone.setSample (0, i, 0.3f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate));

    // The writer is destroyed on return, which completes the file and closes the stream.
    return writer->writeFromAudioSampleBuffer (tone, 0, numSamples);
}

namespace
{
/** A short tone encoded by a command-line encoder found on PATH: false when it is not
    installed or fails. */
bool encodeTone (const char* tool, const juce::StringArray& options, const juce::File& file, double seconds)
{
    juce::File encoderFile;
    for (const auto& dir :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File (dir).getChildFile (tool).existsAsFile())
            encoderFile = juce::File (dir).getChildFile (tool);

    const auto wav = file.getSiblingFile (file.getFileNameWithoutExtension() + "-source.wav");
    if (encoderFile == juce::File() || !writeSong (wav, "wav", seconds))
        return false;

    juce::StringArray command{encoderFile.getFullPathName()};
    command.addArray (options);
    command.add (wav.getFullPathName());
    command.add (file.getFullPathName());

    juce::ChildProcess encoder;
    const bool encoded = encoder.start (command) && encoder.waitForProcessToFinish (30000) &&
                         encoder.getExitCode() == 0 && file.existsAsFile();
    wav.deleteFile();
    return encoded;
}
} // namespace

bool writeLameMp3 (const juce::File& file, double seconds)
{
    return encodeTone ("lame", {"--quiet", "-b", "128"}, file, seconds);
}

bool writeOpus (const juce::File& file, double seconds)
{
    return encodeTone ("opusenc", {"--quiet", "--bitrate", "96"}, file, seconds);
}

bool writeTags (const juce::File& file, const juce::String& title, const juce::String& artist,
                const juce::String& album)
{
    // As the indexer opens it: wide characters on Windows, so names with accents open.
#if JUCE_WINDOWS
    TagLib::FileRef ref (file.getFullPathName().toWideCharPointer(), false);
#else
    // The false skips reading the audio properties, as only the tags are needed.
    TagLib::FileRef ref (file.getFullPathName().toRawUTF8(), false);
#endif

    if (ref.isNull() || ref.tag() == nullptr)
        return false;

    ref.tag()->setTitle (toTagLib (title));
    ref.tag()->setArtist (toTagLib (artist));
    ref.tag()->setAlbum (toTagLib (album));
    // The setters change the tag in memory only; the file changes here.
    return ref.save();
}
} // namespace songfixtures
