// How a 44.1 kHz kit sounds at a 48 kHz device, before and after kits are resampled when
// they are read.
//
//   tiskalon_sound_check sine
//       A 1 kHz sine sample recorded at 44.1 kHz, played by the engine at 48 kHz: once as
//       the file's frames (the voice interpolates linearly between them) and once resampled
//       at load. Prints the level of everything that is not the tone (THD+N, aliases
//       included) relative to the tone.
//   tiskalon_sound_check hit IN.wav REFERENCE.wav
//       A real hit (IN, any rate) converted to REFERENCE's rate by the kit loader's resampler
//       and by linear interpolation, each compared with REFERENCE (the same hit resampled
//       offline, e.g. by sox's "rate -v"): the level of the difference relative to the hit.

#include "engine/AudioEngine.h"
#include "kits/KitResampler.h"
#include "tests/support/EngineTestAccess.h"
#include "tests/support/SineFit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double toneHz = 1000.0;

/** Plays one hard snare hit of the entry through an engine at the rate and returns the left output. */
std::vector<float> playThroughEngine (const SampleEntry& entry, double rate, int frames)
{
    auto engine = std::make_unique<AudioEngine>();
    SampleBank bank;
    for (auto& list : bank.lists[piece::snare])
        list.push_back (entry);
    engine->swapSampleBank (bank);
    EngineTestAccess (*engine).masterVolume = 1.0f;
    engine->prepareToRender (rate, 256);

    HitEvent e;
    e.piece = piece::snare;
    e.velocity = 127;
    e.note = 38;
    EngineTestAccess (*engine).hitQueue.push (e);

    std::vector<float> left ((size_t) frames), right ((size_t) frames);
    for (int done = 0; done < frames; done += 256)
    {
        const int n = std::min (256, frames - done);
        float* out[2] = { left.data() + done, right.data() + done };
        engine->renderBlock (out, 2, n);
    }
    return left;
}

int sine()
{
    const double fileRate = 44100.0, deviceRate = 48000.0;
    SampleEntry entry;
    entry.left = sinefit::tone ((int) (2.0 * fileRate), toneHz, fileRate, 0.5f);
    entry.mono = true;
    entry.sampleRate = fileRate;
    entry.gain = 1.0f;

    auto resampled = entry;
    if (! kits::resampleEntry (resampled, deviceRate))
        return 1;

    // From 0.4 s to 1.6 s: past the 5 ms fade-in of the strip's gain and the resampler's
    // ringing where the recorded tone starts, before it stops.
    const int from = (int) (0.4 * deviceRate), len = (int) (1.2 * deviceRate);
    const auto before = playThroughEngine (entry, deviceRate, (int) (2.0 * deviceRate));
    const auto after = playThroughEngine (resampled, deviceRate, (int) (2.0 * deviceRate));
    const auto b = sinefit::fit (before.data() + from, len, toneHz, deviceRate);
    const auto a = sinefit::fit (after.data() + from, len, toneHz, deviceRate);
    std::printf ("1 kHz sine at 44.1 kHz, played at 48 kHz, THD+N relative to the tone:\n");
    std::printf ("  linear interpolation (before): %.1f dB\n", b.residualDb());
    std::printf ("  resampled at load (after):     %.1f dB\n", a.residualDb());
    return 0;
}

bool readWav (const juce::File& file, SampleEntry& out)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples < 2)
        return false;
    const auto n = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (2, n);
    reader->read (&buffer, 0, n, 0, true, true);
    out.mono = reader->numChannels == 1;
    out.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    if (! out.mono)
        out.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    out.sampleRate = reader->sampleRate;
    return true;
}

/** What the engine's voice does at a fractional step: linear interpolation of the frames. */
std::vector<float> interpolate (const std::vector<float>& x, double ratio, size_t frames)
{
    std::vector<float> y (frames, 0.0f);
    for (size_t i = 0; i < frames; ++i)
    {
        const double position = (double) i * ratio;
        const auto k = (size_t) position;
        if (k + 1 >= x.size())
            break;
        const auto frac = (float) (position - (double) k);
        y[i] = x[k] + (x[k + 1] - x[k]) * frac;
    }
    return y;
}

/** Level of (x - reference) over the shorter length, relative to the reference, in dB. */
double differenceDb (const std::vector<float>& x, const std::vector<float>& reference)
{
    const size_t n = std::min (x.size(), reference.size());
    double diff = 0.0, signal = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        diff += ((double) x[i] - reference[i]) * ((double) x[i] - reference[i]);
        signal += (double) reference[i] * reference[i];
    }
    return 10.0 * std::log10 (std::max (diff, 1.0e-300) / signal);
}

int hit (const juce::File& in, const juce::File& referenceFile)
{
    SampleEntry source, reference;
    if (! readWav (in, source) || ! readWav (referenceFile, reference))
    {
        std::fprintf (stderr, "cannot read %s or %s\n", in.getFullPathName().toRawUTF8(),
                      referenceFile.getFullPathName().toRawUTF8());
        return 1;
    }

    auto resampled = source;
    if (! kits::resampleEntry (resampled, reference.sampleRate))
        return 1;
    const double ratio = source.sampleRate / reference.sampleRate;
    const auto linear = interpolate (source.left, ratio, reference.left.size());

    std::printf ("%s, %.0f Hz -> %.0f Hz, difference from %s relative to the hit (left channel):\n",
                 in.getFileName().toRawUTF8(), source.sampleRate, reference.sampleRate,
                 referenceFile.getFileName().toRawUTF8());
    std::printf ("  frames: reference %zu, resampled at load %d\n", reference.left.size(), resampled.numFrames());
    std::printf ("  resampled at load (soxr, very high quality): %.1f dB\n", differenceDb (resampled.left, reference.left));
    std::printf ("  linear interpolation (the engine before):    %.1f dB\n", differenceDb (linear, reference.left));
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (mode == "sine")
        return sine();
    if (mode == "hit" && argc == 4)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return hit (cwd.getChildFile (juce::String::fromUTF8 (argv[2])), cwd.getChildFile (juce::String::fromUTF8 (argv[3])));
    }
    std::fprintf (stderr, "usage: tiskalon_sound_check sine | hit IN.wav REFERENCE.wav\n");
    return 2;
}
