#pragma once

#include <atomic>
#include <cstdint>

class EngineEventQueue;

/** The metronome click and the count-in before a song, one mono sample per frame.

    The engine owns one and adds metronomeSample() to both output channels after the drum
    master volume and before the limiter.

    Threads:
    - message thread: writes the settings and calls requestCountIn() / cancelCountIn(); the play
      screen reads the count-in's seconds and takes its end once (takeCountInDone).
    - audio thread: beginBlock() once per block, metronomeSample() once per frame. The backing-track
      player takes the song start once (takeStartPending) at the start of a block.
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

    /** "Clic intermitente": with clickBarsOff > 0 the click sounds for clickBarsOn bars and is
        silent for clickBarsOff, over and over from the bar the metronome started on, or from
        the last restartClickBars(). The beats go on through the silent bars (beatStarted(),
        lastBeatAudible()). */
    std::atomic<int> clickBarsOn { 1 };
    std::atomic<int> clickBarsOff { 0 };

    //==============================================================================
    // Message thread.

    /** The on/off bars count again from the next beat: the beats left of its bar and the
        clickBarsOn bars after it sound. A practice run calls it when it starts, before it
        sets clickBarsOff, so that no beat of the run is silenced by the bars counted before
        it. */
    void restartClickBars() noexcept { clickBarsRestarts.fetch_add (1, std::memory_order_release); }

    /** Asks for a count-in of the given number of seconds (> 0). */
    void requestCountIn (int seconds) noexcept;

    /** Cancels a requested or running count-in and a start that has not been taken yet. */
    void cancelCountIn() noexcept;

    /** True from a count-in request until the song start it leads to has been taken. */
    bool isCountingIn() const noexcept;

    /** Whole seconds left in the running count-in (0 when none runs). */
    int getCountInRemaining() const noexcept { return countInRemaining.load(); }
    /** The request the audio thread has not taken yet: seconds, -1 for a cancel, 0 for none. */
    int getCountInRequest() const noexcept { return countInRequest.load(); }
    /** True once per count-in that has ended (an exchange): the play-along state takes it. */
    bool takeCountInDone() noexcept { return countInDone.exchange (false); }
    /** The count-in has ended and its song start has not been taken yet. */
    bool isStartPending() const noexcept { return startPending.load(); }

    //==============================================================================
    // The backing-track player, at the start of a block: true once when a finished count-in
    // asks for the song to start (and no new request is waiting).
    bool takeStartPending() noexcept
    {
        return countInRequest.load() == 0 && countInRemaining.load() == 0 && startPending.exchange (false);
    }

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

    /** After metronomeSample(): true when that frame was a beat (its click sounding or not).
        The beat's place in the bar is lastBeatInBar(), its tempo getBlockBpm(). */
    bool beatStarted() const noexcept { return beatOnThisFrame; }
    int lastBeatInBar() const noexcept { return lastBeat; }
    bool lastBeatAudible() const noexcept { return lastAudible; }
    int getBlockBpm() const noexcept { return blockBpm; }
    int getBlockBeatsPerBar() const noexcept { return blockBeatsPerBar; }

    static constexpr double clickSeconds = 0.035;
    static constexpr double accentHz = 1800.0;
    static constexpr double beatHz = 1000.0;
    static constexpr double countInHz = 1500.0;

private:
    std::atomic<std::uint32_t> clickBarsRestarts { 0 }; // grows with each restartClickBars()

    /** n > 0 starts a count-in of n seconds, a negative value cancels; the audio thread takes it
        with an exchange to 0. */
    std::atomic<int> countInRequest { 0 };

    // Published by the audio thread.
    std::atomic<int> countInRemaining { 0 };  // whole seconds left in the count-in
    std::atomic<bool> countInDone { false };  // set when a count-in ends; taken once
    std::atomic<bool> startPending { false }; // tells the backing-track player to start the song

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
    int blockBarsOn = 1;
    int blockBarsOff = 0;
    std::uint32_t blockBarsRestarts = 0;

    // Audio-thread state.
    double countInSamplesLeft = 0.0;
    double samplesToNextBeat = 0.0; // the beat period is accumulated unrounded, so long runs keep tempo
    int beatIndex = 0;
    bool running = false;
    int clickSamplesLeft = 0;
    double clickPhase = 0.0;
    double clickFrequency = beatHz;
    long long barCount = -1; // bars since the metronome started, of the last beat
    long long patternFirstBar = 0; // the bar "Clic intermitente" counts from
    std::uint32_t seenBarsRestarts = 0;
    bool beatOnThisFrame = false;
    int lastBeat = 0;
    bool lastAudible = true;
};
