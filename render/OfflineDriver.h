#pragma once

#include "midi/MidiFileReader.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class SessionCore;
class EngineControl;

/** Where a render's audio goes, a chunk of frames at a time, in order. */
struct RenderSink
{
    /** What the error names: "writing <name> failed". */
    juce::String name;
    /** Takes numFrames frames of both channels; false when they could not be written. */
    std::function<bool (const float* left, const float* right, int numFrames)> write;
};

/** How the driver plays its events, and for how long. */
struct DriveOptions
{
    /** Above 0: exactly this many frames, whatever the events, the song and the voices do. */
    juce::int64 totalFrames = 0;

    /** "Play" pressed before the first block, as the play page's button does (the song is
        loaded and set up). With a count-in the events start on the song's first frame; the
        render fails when the song has not started 10 s after the count-in. */
    struct Play
    {
        bool press = false;
        int countInSeconds = 0; // 0: none
        bool loop = false;
        double loopA = 0.0, loopB = 0.0;
    } play;

    /** At or above 0: the driver starts the loaded song on this frame (the block before
        ends there), from songSeekTo in song seconds; a take's song where it was recorded. */
    juce::int64 songStartFrame = -1;
    double songSeekTo = 0.0;

    /** After the events the render goes on while voices sound, and with ringOutWithSong
        while the song plays, at most ringOutSeconds past the end of the events (and, with
        ringOutWithSong, of the song, songFrames long at its speed). */
    double ringOutSeconds = 60.0;
    bool ringOutWithSong = true;
    juce::int64 songFrames = 0;
    /** The metronome and the song stop where the events end (a take ends its song). */
    bool stopAtEventsEnd = false;

    /** Called every 64 blocks with the part done (0..1), and with 1 at the end; when it
        returns false the render stops and returns cancelledText. */
    std::function<bool (double)> progress;
};

/** What one drive measured. */
struct DriveReport
{
    juce::int64 frames = 0;      // handed to the sink
    juce::int64 eventsFrames = 0; // the events' length: to their last frame
    juce::int64 eventsStartFrame = 0; // where the events started (after the count-in)
    juce::int64 songStartFrame = -1;  // -1: no song, or it never started
    double cpuSeconds = 0.0;          // processor time spent inside the engine's blocks
    int blocks = 0;
    int hits = 0;        // hits queued
    int pedalEvents = 0; // hi-hat pedal movements queued
    int chokeEvents = 0; // cymbal chokes queued
    int droppedHits = 0; // events that found the queue full
    int maxVoices = 0;   // the most busy voices at the end of a block
};

/** The one offline render: the program's session core without a device, driven block by
    block through its engine facade on the calling thread, with a performance's timed
    messages routed through the live input's router (each on its own frame inside its
    block, so the onsets do not depend on the block size) and the blocks handed to a sink.
    tiskalon-render's MIDI render and the takes export are configurations of it.

    Use: set the session up (map, kit with loadKit, then prepare, then the mix, the song,
    the metronome), then run once. */
class OfflineDriver
{
public:
    OfflineDriver (double sampleRate, int blockSize);
    ~OfflineDriver();

    SessionCore& getSession() noexcept { return *session; }
    EngineControl& getEngine() noexcept;
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** Reads a kit folder's samples, before prepare, at this rate (0: the render's);
        kitMessage is the kit loader's message. Returns an error text when no sample could
        be used. */
    juce::String loadKit (const juce::File& folder, juce::String& kitMessage, double rate = 0.0);
    /** Readies the engine at the render's rate and block size (the variations' turns start
        here): after the kit, before the mix. */
    void prepare();
    /** Loads the song (its speed and "Tono fijo" set before); an error text when it is
        missing or not a readable audio file. */
    juce::String loadSong (const juce::File& file);

    /** Renders the events (their frames counted from where they start) into the sink. Returns
        an error text, empty on success. */
    juce::String run (const MidiPerformance& events, const RenderSink& sink, const DriveOptions& options,
                      DriveReport& report);

    static constexpr const char* cancelledText = "cancelled";

private:
    const double sampleRate;
    const int blockSize;
    std::unique_ptr<SessionCore> session;

    JUCE_DECLARE_NON_COPYABLE (OfflineDriver)
};
