#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

class Metronome;

/** Plays one song file under the drums: speed (the pitch follows it), loop A/B and the start
    after a count-in. Built from the framework's format readers, a read-ahead buffer on the
    "Music read ahead" thread and the transport source's resampling.

    Song time: the transport runs in its own time base, in which the song lasts
    (file length / speed) seconds. Every position and length this class hands out or takes is in
    song seconds, the time base of the file itself.

    Threads:
    - message thread: loadSong, setSpeed, seekSong, songPosition, songLength, playSong, stopSong,
      and the settings atomics (loop values, musicVolume).
    - device start and stop (outside the callback): prepareToPlay, releaseResources.
    - audio thread: renderBlock once per block, addFrame once per frame. It never waits on our
      side; the transport's own short locks serialise it with the message thread.
    - "Music read ahead": decodes the file ahead of playback (32768 frames).
*/
class BackingTrackPlayer
{
public:
    static constexpr int readAheadFrames = 32768;
    static constexpr double minSpeed = 0.25;
    static constexpr double maxSpeed = 1.5;

    /** The player starts songs when the metronome's count-in ends, and cancels count-ins. */
    explicit BackingTrackPlayer (Metronome& countIn);

    /** Detaches the transport's source, releases the reader and stops the read-ahead thread
        (waiting at most 3000 ms). */
    ~BackingTrackPlayer();

    //==============================================================================
    // Settings, written by the message thread.

    std::atomic<bool> loopOn { false };
    std::atomic<double> loopA { 0.0 }; // song seconds
    std::atomic<double> loopB { 0.0 }; // song seconds
    std::atomic<float> musicVolume { 0.25f };

    //==============================================================================
    // Message thread.

    /** Opens a song without starting it. Returns false, and changes nothing, when the file cannot
        be read as audio, has no frames or no positive sample rate. On success the previous song
        is stopped and replaced, the position is 0, the loop is off with A = B = 0 and any
        count-in is cancelled. */
    bool loadSong (const juce::File& file);

    /** Sets the speed factor, clamped to 0.25..1.5. Keeps the song position and the playing
        state; the same speed again does nothing. */
    void setSpeed (double newSpeed);

    double getSpeed() const noexcept { return speed.load(); }

    /** Moves to t song seconds, clamped to 0..songLength. */
    void seekSong (double songSeconds);

    /** Current position in song seconds. */
    double songPosition() const;

    /** Length in song seconds; 0 with no song. */
    double songLength() const noexcept { return loadedLength.load(); }

    bool hasSong() const noexcept { return loadedLength.load() > 0.0; }

    bool isPlaying() const noexcept { return transport.isPlaying(); }

    /** What a press of "Play" did. */
    enum class PlayResult
    {
        countInCancelled,
        paused,
        nothingLoaded,
        countingIn,
        started
    };

    /** The "Play" button. loopSwitchOn, loopStart and loopEnd are the play screen's "Loop A/B"
        switch and points; countInSeconds > 0 counts in before the song starts. */
    PlayResult playSong (int countInSeconds = 0, bool loopSwitchOn = false, double loopStart = 0.0,
                         double loopEnd = 0.0);

    /** The "Stop" button: cancels any count-in, stops and rewinds to 0. */
    void stopSong();

    /** The decoders, for callers that want to know which files can be opened. */
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    //==============================================================================
    // Device start and stop.

    /** Sizes the two-channel music buffer to the block size (when it differs), prepares the
        transport and restarts the volume smoothing from 0. */
    void prepareToPlay (int blockSize, double sampleRate);

    void releaseResources();

    //==============================================================================
    // Audio thread.

    /** The block's song step: start after a count-in, loop jump, render numFrames of the song
        into the music buffer. Returns whether the song counts as playing for this block. A block
        longer than the music buffer is skipped entirely and counts as not playing. */
    bool renderBlock (int numFrames) noexcept;

    /** Adds frame i of this block's song, scaled by the smoothed music volume. */
    void addFrame (int i, float& left, float& right) noexcept
    {
        smoothedVolume += (blockVolume - smoothedVolume) * smoothingFactor;

        if (blockRendered)
        {
            left += smoothedVolume * musicLeft[i];
            right += smoothedVolume * musicRight[i];
        }
    }

    /** addFrame for frames first .. first + n - 1 of this block, in order. Without a song
        every frame adds zeros, so once the volume smoothing has reached its fixed point
        there is nothing to do. */
    void addBlock (int first, int n, float* left, float* right) noexcept
    {
        if (! blockHasSong && smoothedVolume + (blockVolume - smoothedVolume) * smoothingFactor == smoothedVolume)
            return;
        for (int i = 0; i < n; ++i)
            addFrame (first + i, left[i], right[i]);
    }

    //==============================================================================
    // Offline rendering (tiskalon-render, tests). Never with a live device.

    /** When on, reading the song waits (bounded) until the read-ahead holds the frames asked for,
        so a render that runs faster than real time loses no song audio and two renders of the
        same input are identical. */
    void setWaitForReadAhead (bool shouldWait) noexcept { waitForReadAhead.store (shouldWait); }

    /** Offline, outside the callback: waits until the read-ahead holds the song frames that the
        next block of numFrames will read, or timeoutMs has passed. Then the block's own wait has
        nothing left to do, and its measured load stays that of the engine. True when the frames
        are there or no song is loaded. */
    bool waitUntilBuffered (int numFrames, int timeoutMs);

    /** The song frames of the last block (two channels, prepared block size). */
    const juce::AudioBuffer<float>& getMusicBuffer() const noexcept { return musicBuffer; }

private:
    class ReadAheadSource;

    void attachSource();
    void detachSource();
    void seekTransport (double songSeconds) noexcept;

    Metronome& metronome;

    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readAheadThread { "Music read ahead" };
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<ReadAheadSource> readAhead;
    juce::AudioTransportSource transport;

    double fileSampleRate = 44100.0;
    double deviceSampleRate = 48000.0;
    std::atomic<double> speed { 1.0 };
    std::atomic<double> loadedLength { 0.0 }; // song seconds, 0 = no song
    std::atomic<bool> waitForReadAhead { false };

    // While the message thread swaps the transport's source, the audio thread keeps its hands off
    // the transport calls that the framework does not lock (position, stream end).
    std::atomic<bool> swappingSource { false };
    std::atomic<bool> inAudioStep { false };

    juce::AudioBuffer<float> musicBuffer;
    const float* musicLeft = nullptr;
    const float* musicRight = nullptr;
    bool blockRendered = false;
    bool blockHasSong = false; // a song was rendered into the music buffer in this block
    float blockVolume = 0.25f;
    float smoothedVolume = 0.0f;
    float smoothingFactor = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackingTrackPlayer)
};
