#pragma once

#include "midi/MidiMap.h"

#include <juce_core/juce_core.h>

#include <functional>

class SessionCore;

/** Renders a take offline through the engine, as it was heard: its hits through the same
    router and engine block as the live input, its song from the position and at the speed
    of the take ("Tono fijo" as recorded), and the metronome as recorded: the offline
    driver with the take's events as its source and a WAV or FLAC writer as its sink. The
    export of the takes list and tiskalon-render both run this, so the two give the same
    samples.

    The render's frame 0 is the take file's start: the metronome, when it ran, starts there
    (on the downbeat the file begins with), the song where its recorded position falls. */
struct TakeRenderJob
{
    enum class Format
    {
        wav32, // 32-bit float WAV
        flac24 // 24-bit FLAC
    };

    juce::File take;
    juce::File out;
    Format format = Format::wav32;
    double sampleRate = 48000.0;
    int blockSize = 256;

    juce::File kitFolder; // empty: the built-in kit
    MidiMap map = defaultMidiMap();
    bool hiHatCC4 = true;
    float drumVolume = 0.35f;
    float musicVolume = 0.25f;
    float metronomeVolume = 0.25f;
    juce::File songOverride; // non-empty: this file instead of the path the take names
    /** After the kit is loaded, on the render's own session: the mix (the live one, or a
        mixer file and a preset). */
    std::function<void (SessionCore&)> setUpMix;
    /** The longest render, ring-out included. */
    double maxSeconds = 6.0 * 3600.0;
};

struct TakeRenderReport
{
    juce::int64 frames = 0;
    int hits = 0;
    int blocks = 0;
    bool songPlayed = false;
    juce::int64 songStartFrame = -1;
    juce::String kitMessage;
};

/** What renders a job on the calling thread: progress (0..1) is called after every few
    blocks, and when it returns false the render stops and deletes its output. Returns an
    error text, empty on success. The takes service is handed one (render/TakeRender's)
    by whoever sets it up, as the offline render stands above the session. */
using TakeExporter = std::function<juce::String (const TakeRenderJob& job, TakeRenderReport& report,
                                                 const std::function<bool (double)>& progress)>;

namespace takeexport
{
/** The format a file name asks for: ".flac" gives FLAC, anything else WAV. */
inline TakeRenderJob::Format formatFor (const juce::File& out)
{
    return out.hasFileExtension ("flac") ? TakeRenderJob::Format::flac24 : TakeRenderJob::Format::wav32;
}
} // namespace takeexport
