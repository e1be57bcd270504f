#pragma once

#include "engine/SongReadAhead.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>

#include <atomic>
#include <memory>

class Metronome;

/** Plays one song file under the drums: speed (the pitch follows it), loop A/B and the start
    after a count-in. The framework's format readers decode on the "Song read-ahead" thread into
    a ring of decoded frames (SongReadAhead); the audio thread copies from that ring through a
    rate conversion of its own. It takes no lock, never waits and never calls the decoder: the
    framework's transport and buffering sources would lock against the read-ahead thread.

    Song time: every position and length this class hands out or takes is in song seconds, the
    time base of the file itself; at speed s the song plays for (length / s) seconds.

    Commands are requests: seeks go through the ring's request word, play and pause through one
    state word with a serial, so that a command of the message thread always wins over a start
    or stop that the audio thread decided in the same moment, and no command waits for a block.

    Threads:
    - message thread: loadSong, setSpeed, seekSong, songPosition, songLength, playSong, stopSong,
      and the settings atomics (loop values, musicVolume).
    - device start and stop (outside the callback): prepareToPlay, releaseResources.
    - audio thread: renderBlock once per block, addFrame once per frame.
    - "Song read-ahead": decodes the file ahead of playback (32768 frames) and the loop cache.
*/
class BackingTrackPlayer
{
public:
    static constexpr int readAheadFrames = 32768;
    static constexpr double minSpeed = 0.25;
    static constexpr double maxSpeed = 1.5;
    /** The loop seam: the frames after B are crossfaded into A's over this time, so a waveform
        that does not meet itself at the seam does not click. */
    static constexpr double loopSeamFadeSeconds = 0.003;

    /** The player starts songs when the metronome's count-in ends, and cancels count-ins. */
    explicit BackingTrackPlayer (Metronome& countIn);

    /** Releases the reader and stops the read-ahead thread (waiting at most 3000 ms). */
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

    /** loadSong with a reader made by the caller (tests wrap readers); the same checks. */
    bool loadReader (std::unique_ptr<juce::AudioFormatReader> reader);

    /** Sets the speed factor, clamped to 0.25..1.5. Keeps the song position and the playing
        state; the same speed again does nothing. */
    void setSpeed (double newSpeed);

    double getSpeed() const noexcept { return speed.load(); }

    /** "Tono fijo": the speed changes the tempo only, the song keeps its key (time-stretched on
        the read-ahead thread). Off by default: the speed works like a tape. Song time, loop
        A/B, count-in and position behave the same either way. */
    void setKeepPitch (bool shouldKeepPitch);
    bool getKeepPitch() const noexcept { return keepPitch.load(); }

    /** Moves to t song seconds, clamped to 0..songLength. */
    void seekSong (double songSeconds);

    /** Current position in song seconds. */
    double songPosition() const;

    /** Length in song seconds; 0 with no song. */
    double songLength() const noexcept { return loadedLength.load(); }

    bool hasSong() const noexcept { return loadedLength.load() > 0.0; }

    bool isPlaying() const noexcept { return (transportState.load() & 1u) != 0; }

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

    /** Sizes the two-channel music buffer to the block size (when it differs), takes the device
        rate for the rate conversion and restarts the volume smoothing from 0. */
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

    /** True when every addFrame of this block would add zeros and leave the volume smoothing as it is. */
    bool addsNothing() const noexcept
    {
        return ! blockHasSong && smoothedVolume + (blockVolume - smoothedVolume) * smoothingFactor == smoothedVolume;
    }

    /** addFrame for frames first .. first + n - 1 of this block, in order. Without a song
        every frame adds zeros, so once the volume smoothing has reached its fixed point
        there is nothing to do. */
    void addBlock (int first, int n, float* left, float* right) noexcept
    {
        if (addsNothing())
            return;
        for (int i = 0; i < n; ++i)
            addFrame (first + i, left[i], right[i]);
    }

    /** Where the last renderBlock's first frame was in the song. changed says that this block
        does not continue the previous one's run: the song started, stopped, jumped (loop,
        seek) or changed speed. speed is song seconds per device second, 0 when not playing. */
    struct BlockClock
    {
        bool changed = false;
        double songSeconds = 0.0;
        double speed = 0.0;
    };

    /** Audio thread, after renderBlock. */
    const BlockClock& getBlockClock() const noexcept { return blockClock; }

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

    //==============================================================================
    // Counters of the audio thread, for tests, tools and the notes.

    /** Blocks in which the song should have played but the ring had nothing (silence). */
    std::atomic<long> emptyRingBlocks { 0 };
    /** Loop jumps made, and those of them that found A's frames already decoded. */
    std::atomic<long> loopJumps { 0 };
    std::atomic<long> cachedLoopJumps { 0 };

    /** Tests only: called on the audio thread between the count-in check and the start it
        decides, to land a command in exactly that moment. */
    void (*beforeCountInStart) (void*) = nullptr;
    void* beforeCountInStartContext = nullptr;

    const SongReadAhead& getReadAhead() const noexcept { return *readAhead; }

private:
    enum class Pull
    {
        frame,
        empty,
        end
    };

    // Message thread.
    void setPlaying (bool shouldPlay) noexcept;
    bool streamFinished() const noexcept;

    // Audio thread.
    void adoptRequest() noexcept;
    void dropStaleBlocks() noexcept;
    void restartAt (juce::int64 frame) noexcept;
    void jumpToLoopStart (double a) noexcept;
    Pull pull (float& left, float& right) noexcept;
    Pull pullFromRing (float& left, float& right) noexcept;
    int resample (float* left, float* right, int numFrames, double ratio) noexcept;
    void publishPosition() noexcept;
    double followedPosition() const noexcept;
    void setBlockClock (double songSeconds, double speedNow) noexcept;
    bool offlineWaitExpired (juce::uint32& deadline) noexcept;

    Metronome& metronome;

    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readAheadThread { "Song read-ahead" }; // at most 15 characters, as Linux names threads
    std::unique_ptr<SongReadAhead> readAhead;

    double fileSampleRate = 44100.0; // message thread
    double deviceSampleRate = 48000.0;
    std::atomic<double> speed { 1.0 };
    std::atomic<bool> keepPitch { false };
    std::atomic<double> loadedLength { 0.0 }; // song seconds, 0 = no song
    std::atomic<bool> waitForReadAhead { false };

    // The loaded song as the audio thread takes it when it follows a new request.
    std::atomic<int> songSerial { -1 };
    std::atomic<double> songRate { 44100.0 };
    std::atomic<juce::int64> songFrames { 0 };

    // Play state: bit 0 playing, the rest a serial that every command of the message thread
    // raises; the audio thread's own start and stop are compare-exchanges against what it saw.
    std::atomic<std::uint32_t> transportState { 0 };

    // Published by the audio thread: the position of the request it follows, and the
    // generation that reached the end of the song.
    std::atomic<double> publishedPosition { 0.0 }; // song seconds
    std::atomic<std::uint32_t> publishedGeneration { 0 };
    std::atomic<std::uint32_t> endedGeneration { 0xffffffffu };

    // Audio thread: what it follows and where its input is.
    SongReadAhead::Request following;
    int activeSong = -1;
    double activeRate = 44100.0;
    juce::int64 activeFrames = 0;
    bool activeKeepPitch = false;
    double activeStep = 1.0; // file frames per decoded frame
    SongReadAhead::LoopCache* cache = nullptr;
    int cacheOffset = 0;
    int blockOffset = 0;
    bool atEnd = false;
    bool playedLastBlock = false;

    // The song clock of this block, and what the last change told.
    BlockClock blockClock;
    bool clockBroken = true; // a jump or a new request since the last report
    double reportedSpeed = 0.0;

    // The seam of a loop jump: the old stream's next frames, faded out under the new ones.
    static constexpr int maxSeamFrames = 1024;
    std::array<float, maxSeamFrames> seamLeft {}, seamRight {};
    int seamFrames = 0;
    int seamPosition = 0;

    // Rate conversion: linear interpolation with a two-pole low-pass before it (down-sampling)
    // or after it (up-sampling), as the framework's resampler does it.
    struct FilterState
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    float x0Left = 0, x0Right = 0, x1Left = 0, x1Right = 0;
    double alpha = 0.0;     // between x0 and x1
    int pendingAdvance = 2; // input frames still to shift in before the next output
    double x0Frame = 0.0;   // file frame of x0
    juce::int64 segmentStart = 0;
    double lastRatio = 0.0;
    std::array<double, 6> coefficients {};
    std::array<FilterState, 2> filters {};

    juce::AudioBuffer<float> musicBuffer;
    int musicDirtyFrames = 0; // frames at the buffer's start that may be non-zero (a resample wrote them)
    const float* musicLeft = nullptr;
    const float* musicRight = nullptr;
    bool blockRendered = false;
    bool blockHasSong = false; // a song was rendered into the music buffer in this block
    float blockVolume = 0.25f;
    float smoothedVolume = 0.0f;
    float smoothingFactor = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackingTrackPlayer)
};
