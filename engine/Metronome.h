#pragma once

#include <atomic>
#include <cstdint>

class EngineEventQueue;

/** The metronome click and the count-in before a song, one mono sample per frame.

    The engine owns one and adds metronomeSample() to both output channels after the drum
    master volume and before the limiter.

    Threads:
    - message thread: writes the settings and calls requestCountIn() / cancelCountIn(); the play
      screen reads countInRemaining and takes countInDone with an exchange.
    - audio thread: beginBlock() once per block, metronomeSample() once per frame. The backing-track
      player takes startPending with an exchange at the start of a block.
    - prepare() runs at device start, outside the callback.
*/
class Metronome
{
public:
    Metronome() = default;

    //==============================================================================
    // Settings, written by the message thread.

    std::atomic<bool> metroOn { false };     // "Metronomo"
    std::atomic<bool> metroFollow { false }; // "Metronomo con Play": runs exactly while the song plays
    std::atomic<bool> accent { true };       // first beat of each bar at 1800 Hz
    std::atomic<int> bpm { 120 };            // 30..300 as set by the control; must be positive
    std::atomic<int> beatsPerBar { 4 };      // at least 2 as stored by the control
    std::atomic<float> metroVolume { 0.25f };

    /** n > 0 starts a count-in of n seconds, a negative value cancels; the audio thread takes it
        with an exchange to 0. */
    std::atomic<int> countInRequest { 0 };

    //==============================================================================
    // Published by the audio thread.

    std::atomic<int> countInRemaining { 0 };  // whole seconds left in the count-in
    std::atomic<bool> countInDone { false };  // set when a count-in ends; the play screen takes it
    std::atomic<bool> startPending { false }; // tells the backing-track player to start the song

    //==============================================================================
    // Message thread.

    /** Asks for a count-in of the given number of seconds (> 0). */
    void requestCountIn (int seconds) noexcept;

    /** Cancels a requested or running count-in and a start that has not been taken yet. */
    void cancelCountIn() noexcept;

    /** True from a count-in request until the song start it leads to has been taken. */
    bool isCountingIn() const noexcept;

    //==============================================================================
    // Device start (outside the callback).

    void prepare (double sampleRate) noexcept;

    //==============================================================================
    // Audio thread.

    /** Reads the settings once for the block. */
    void beginBlock() noexcept;

    /** Where beats and count-in steps are reported (none: not reported), and the engine
        clock's frame of the next metronomeSample() call; each call advances it by one. */
    void setEventQueue (EngineEventQueue* queue) noexcept { events = queue; }
    void setNextFrame (std::int64_t frame) noexcept { nextFrame = frame; }

    /** The click value of one frame. songPlaying is the backing-track player's playing flag for
        this block; it drives the metronome when metroFollow is on. */
    float metronomeSample (bool songPlaying) noexcept;

    /** After beginBlock(): true when every metronomeSample (songPlaying) of this block would
        return 0 and change nothing (no click sounding, none due, no count-in running or
        requested), so the block may skip it. A request that arrives during the block is
        taken at the next one. */
    bool isSilentForBlock (bool songPlaying) const noexcept
    {
        const bool runFlag = blockMetroFollow ? songPlaying : blockMetroOn;
        return ! runFlag && ! running && clickSamplesLeft <= 0 && ! (countInSamplesLeft > 0.0)
               && countInRequest.load (std::memory_order_relaxed) == 0;
    }

    /** Audio-thread state, for tests and the offline renderer. */
    bool isRunning() const noexcept { return running; }
    int getClickSamplesLeft() const noexcept { return clickSamplesLeft; }
    double getClickFrequency() const noexcept { return clickFrequency; }
    int getClickLength() const noexcept { return clickLength; }
    int getBeatIndex() const noexcept { return beatIndex; }

    static constexpr double clickSeconds = 0.035;
    static constexpr double accentHz = 1800.0;
    static constexpr double beatHz = 1000.0;
    static constexpr double countInHz = 1500.0;

private:
    void startClick (double frequency) noexcept;
    void reportBeat (int indexInBar, std::int64_t frame) noexcept;
    void reportCountInStep (int secondsLeft, std::int64_t frame) noexcept;

    EngineEventQueue* events = nullptr;
    std::int64_t nextFrame = 0; // engine clock of the next metronomeSample() call

    double sampleRate = 48000.0;
    int clickLength = 1680; // floor (0.035 x sample rate)

    // Settings of the current block.
    bool blockMetroOn = false;
    bool blockMetroFollow = false;
    bool blockAccent = true;
    int blockBpm = 120;
    int blockBeatsPerBar = 4;
    float blockVolume = 0.25f;

    // Audio-thread state.
    double countInSamplesLeft = 0.0;
    double samplesToNextBeat = 0.0; // the beat period is accumulated unrounded, so long runs keep tempo
    int beatIndex = 0;
    bool running = false;
    int clickSamplesLeft = 0;
    double clickPhase = 0.0;
    double clickFrequency = beatHz;
};
