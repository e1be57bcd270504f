#pragma once

#include "core/PieceModel.h"
#include "engine/BackingTrackPlayer.h"
#include "engine/EngineEvents.h"
#include "engine/MixValues.h"
#include "midi/MidiHitRouter.h"
#include "midi/MidiInputQueues.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

class AudioEngine;
class EngineEventHub;
class UiWake;

/** What the play page shows of the engine, taken once per tick of the session's refresh
    clock (PlayPage::refresh). Every engine value in it comes from one of the engine's
    atomics, and the device fields from the device manager that runs the engine (the
    session's, read on the message thread; none offline), so taking it never waits for the
    audio thread; panels read this copy instead of polling the engine each on their own. */
struct EngineSnapshot
{
    // Output device, as the device manager reports it.
    bool deviceOpen = false;
    juce::String deviceType; // the driver family, e.g. "JACK" or "ALSA"
    double sampleRate = 0.0;
    int bufferSize = 0;

    // Load counters of the audio callback.
    float cpuLoad = 0.0f; // percent
    int activeVoices = 0;
    int overloadCount = 0;
    int peakCount = 0;

    // Pedal and hit details.
    int pedalPosition = -1; // last controller-4 value, -1 = none yet
    bool hiHatCC4 = false;
    int hiHatOpenPercent = -1;                  // below 0: no hi-hat hit yet
    std::array<int, piece::count> lastLayer {}; // layer 0..2, -2 synthetic, -1 none

    // Per-piece levels: the quick controls' parameters and the strip meters.
    std::array<float, piece::count> pitch {};  // semitones
    std::array<float, piece::count> gain {};   // linear
    std::array<float, piece::count> reverb {}; // send 0..1
    std::array<float, piece::count> meter {};

    float masterVolume = 0.0f;
    float musicVolume = 0.0f;

    // Backing track and count-in, in song seconds.
    bool songLoaded = false;
    bool playing = false;
    double songPosition = 0.0;
    double songLength = 0.0;
    bool countingIn = false;
    int countInRemaining = 0;
};

/** The audio callback's load counters, read now. */
struct EngineLoad
{
    float cpuLoad = 0.0f; // percent
    int activeVoices = 0; // busy voices at the end of the last block
    int overloadCount = 0;
    int peakCount = 0;
};

/** The one way the pages, their panels, the session and the offline render reach the
    engine (its cross-thread values are private to it and to this class): setters that
    store one atomic each (read by the audio thread once per block), the message-thread
    commands of the backing-track player and the count-in, setStrip and its kin for the
    mix (the session's mix model is their caller), snapshot() for what the pages show,
    and the events the audio thread reports.
    Message thread only (offline: the thread that renders), except the routers, which run
    on the MIDI thread and on a take's playback thread. */
class EngineControl
{
public:
    explicit EngineControl (AudioEngine& engine) noexcept : engine (engine) {}

    /** The size of the engine's voice pool. */
    static constexpr int numVoices = 96;

    /** Reads every value the page shows. */
    EngineSnapshot snapshot() const;

    /** The per-piece values the inspector shows beside the snapshot, read now. */
    struct PieceReading
    {
        int lastLayer = -1;
        int hiHatOpenPercent = -1;
        int pedalPosition = -1;
    };
    PieceReading readPiece (PieceId id) const noexcept;
    /** The load counters alone (the offline render reads them after every block). */
    EngineLoad load() const noexcept;

    // Offline: a session without a device (SessionCore::offline), whose renderer thread
    // drives the engine block by block as the device callback would.
    /** Readies the engine for blocks of at most blockSize frames at this rate; the song then
        waits for its decoder, so that a render faster than real time is complete. */
    void prepareOffline (double sampleRate, int blockSize);
    /** Renders one block of numFrames into the outputs: the device callback's block. */
    void renderOffline (float* const* outputs, int numOutputs, int numFrames) noexcept;
    /** The voices sounding now (an offline render rings out until none is left). */
    int countBusyVoices() const noexcept;

    /** Hands one strip's values to the audio thread: each is stored in its own atomic, which
        the audio thread loads once per block (the mix model is the caller; it holds the
        values and checks their ranges). */
    void setStrip (PieceId id, const strip::Values& values) noexcept;
    /** One crash's response (0 crash1, 1 crash2), stored value by value. */
    void setCymbal (int crash, const CymbalSettings& settings) noexcept;
    void setLimiter (bool on) noexcept;
    /** Every value of a mix: the strips in piece order, the cymbals, the limiter. */
    void setMix (const MixState& mix) noexcept;
    /** The decaying peak of a strip's output, as the audio thread last wrote it. */
    float getStripMeter (PieceId id) const noexcept;
    /** What the audio thread recorded of a crash's hits: the last velocity and the count. */
    struct CymbalHits
    {
        int lastVelocity = 0;
        int hitCount = 0;
    };
    CymbalHits getCymbalHits (int crash) const noexcept;

    /** The mix atomics themselves (the offline set-up and tests; the pages go through the
        session's mix model and setStrip). */
    MixValues mix() noexcept;
    void setCymbalChoke (bool on) noexcept;
    /** How a piece's variations take turns (a variation::Mode), -1 for what the kit's files say. */
    void setVariationMode (PieceId id, int mode) noexcept;
    int getVariationMode (PieceId id) const noexcept;
    /** The seed of the variations' random choices, from the next kit load or prepare on. */
    void setVariationSeed (std::uint64_t seed) noexcept;
    bool isCymbalChoke() const noexcept;

    /** The router the MIDI input thread hands its messages to: the note table, the pedal and
        "Pedal CC4" values and the hit queue of this engine. */
    MidiHitRouter makeHitRouter() noexcept;
    /** The router a take played back hands its messages to: the same note table and pedal
        values, into a queue of its own (the playback thread is a producer of its own). */
    MidiHitRouter makeTakePlaybackRouter() noexcept;
    /** While a take records, the MIDI input also queues what sounds nothing for the take. */
    void setTakeRecording (bool on) noexcept;
    /** The note table the MIDI map is published into. */
    std::array<std::atomic<int>, mapKeyCount>& noteMap() noexcept;
    /** The pad conditioning the live MIDI producers read (MidiLearn publishes it). */
    PadParameters& padParameters() noexcept;
    /** Forgets the last pedal position (the MIDI inputs closed). */
    void resetPedalPosition() noexcept;

    /** Hands what the audio thread reported (hits, beats, count-in steps) to the hub's
        listeners; returns how many events there were. The queue has one consumer, so it is
        drained only into a hub and never handed out. */
    int drainEvents (EngineEventHub& hub);
    /** Whether the audio thread has left events that no drain took yet. */
    bool eventsPending() const noexcept;
    /** The engine's wake for a still interface (the refresh clock arms it). */
    UiWake& uiWake() noexcept;
    /** The engine clock: frames rendered since the device started. */
    std::int64_t framesRendered() const noexcept;
    /** The rate the engine runs at (48000 until a device starts). */
    double getSampleRate() const noexcept;

    /** MIDI that arrives with the audio device's cycle (JACK MIDI): the learn generation its
        learn notes carry, and its log lines and learn notes for this tick, appended; returns
        how many events there were. */
    void setDeviceMidiLearnGeneration (const std::atomic<int>* generation) noexcept;
    int takeDeviceMidi (std::vector<juce::String>& logLines, std::vector<LearnNote>& learnNotes);


    // Drums.
    void setMasterVolume (float value) noexcept;
    float getMasterVolume() const noexcept;
    void setHiHatCC4 (bool on) noexcept;
    bool isHiHatCC4() const noexcept;
    /** A test hit of the piece at velocity 1..127; an invalid piece cancels a pending one. */
    void setTestHit (PieceId id, int velocity) noexcept;

    // Backing track.
    bool loadSong (const juce::File& file);
    void setSpeed (double speed);
    void seekSong (double songSeconds);
    /** "Play": starts, pauses, counts in or cancels a count-in (see BackingTrackPlayer::playSong). */
    BackingTrackPlayer::PlayResult playSong (int countInSeconds, bool loopSwitchOn, double loopStart, double loopEnd);
    /** Plays on from where the song is (no count-in, no loop). */
    void resumeSong();
    void stopSong();
    void setMusicVolume (float value) noexcept;
    float getMusicVolume() const noexcept;
    void setLoop (bool on, double a, double b) noexcept;
    void setKeepPitch (bool on);
    bool getKeepPitch() const noexcept;
    double getSpeed() const noexcept;
    bool hasSong() const noexcept;
    double getSongLength() const noexcept;
    double getSongPosition() const noexcept;
    bool isPlaying() const noexcept;
    /** Offline only: waits until the read-ahead holds the next numFrames (see BackingTrackPlayer). */
    bool waitUntilBuffered (int numFrames, int timeoutMs);

    // Metronome and count-in.
    void setMetronomeOn (bool on) noexcept;
    void setMetronomeFollowsPlay (bool on) noexcept;
    void setAccent (bool on) noexcept;
    void setBpm (int bpm) noexcept;
    void setBeatsPerBar (int beats) noexcept;
    void setClickVolume (float value) noexcept;
    bool isMetronomeOn() const noexcept;
    bool isMetronomeFollowsPlay() const noexcept;
    bool isAccent() const noexcept;
    int getBpm() const noexcept;
    int getBeatsPerBar() const noexcept;
    float getClickVolume() const noexcept;
    /** "Clic intermitente": the click sounds for barsOn bars and is silent for barsOff (0: always). */
    void setClickBars (int barsOn, int barsOff) noexcept;
    void setClickBarsOff (int barsOff) noexcept;
    /** The on/off bars count from the next beat on (a practice run starts); call it before
        setClickBars. */
    void restartClickBars() noexcept;
    void requestCountIn (int seconds) noexcept;
    void cancelCountIn() noexcept;
    /** True once per finished count-in (taken with an exchange): the play-along state is its
        only consumer; other pages see the count-in's last step among the engine events. */
    bool takeCountInDone() noexcept;
    /** The seconds the count-in button shows: the whole request until the audio thread takes it. */
    int countInSecondsLeft() const noexcept;
    /** The count-in has ended and the song is about to start (the audio thread has not yet taken it). */
    bool isStartPending() const noexcept;
    /** The next block starts the song a count-in has led to (nothing requested, none running). */
    bool isSongStartDue() const noexcept;

private:
    AudioEngine& engine;
};
