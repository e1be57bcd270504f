#pragma once

#include "core/PieceModel.h"
#include "engine/BackingTrackPlayer.h"
#include "engine/ChannelParams.h"
#include "engine/ChannelStrip.h"
#include "engine/EngineEvents.h"
#include "engine/EngineOptions.h"
#include "engine/EngineStats.h"
#include "engine/MasterStage.h"
#include "engine/Metronome.h"
#include "engine/SampleBank.h"
#include "engine/SampleChooser.h"
#include "engine/SlotResponse.h"
#include "engine/UiWake.h"
#include "engine/Voice.h"
#include "engine/VoiceRender.h"
#include "midi/DeviceMidiInput.h"
#include "midi/HitQueue.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

/** Turns hit events into sound; the application's only audio device callback.

    Threads:
    - MIDI input thread: pushes into hitQueue, reads noteMap and hiHatCC4, writes pedalPosition.
    - audio thread, with a device whose MIDI shares its cycle (JACK MIDI): the same through
      deviceMidi into deviceHitQueue, right before the block that plays it.
    - audio thread: the device callback (renderBlock). It allocates nothing, takes no lock of
      ours and never waits; it reads every parameter atomic once per block.
    - message thread: everything else (construction, the device manager it is attached to,
      parameters, kit swaps, songs).
*/
class AudioEngine : public juce::AudioIODeviceCallback
{
public:
    static constexpr int numVoices = 96;

    /** A choked cymbal falls to -60 dB in this time: short enough to stop dead, long
        enough not to click. */
    static constexpr double cymbalChokeSeconds = 0.010;

    AudioEngine();
    ~AudioEngine() override;

    //==============================================================================
    // Message thread.

    /** The device manager that calls this engine back, set by whoever attached the engine to
        it (session/EngineDevice), none offline. A bank exchange detaches the engine from it
        and attaches it again; a change of the learn generation waits for its callback. */
    void setDeviceManager (juce::AudioDeviceManager* manager) noexcept { deviceManager = manager; }
    juce::AudioDeviceManager* getDeviceManager() const noexcept { return deviceManager; }

    /** The learn generation that device MIDI notes carry (see DeviceMidiInput); nullptr
        before what it points to goes away. Returns once no block uses the old one. */
    void setDeviceMidiLearnGeneration (const std::atomic<int>* generation);

    /** Detaches the engine, frees every voice, exchanges the bank with newBank (which
        then holds the old bank for the caller to destroy) and attaches again. */
    void swapSampleBank (SampleBank& newBank);

    const SampleBank& getSampleBank() const noexcept { return bank; }

    /** The seed of the variations' random choices, taken at the next bank exchange or
        prepare (every one restarts them), so that a render repeats exactly. */
    void setVariationSeed (std::uint64_t seed) noexcept { variationSeed = seed; }

    /** Offline and test use: prepares exactly as a device start at this rate and block
        size would, without a device. The options hold until the next prepare (a device
        start keeps them). */
    void prepareToRender (double sampleRate, int blockSize, const EngineOptions& options = {});

    /** One block: the whole work of the device callback. Output channel c gets the
        right mix when c is odd, the left when even; null channels are skipped. */
    void renderBlock (float* const* outputs, int numOutputs, int numFrames) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    /** The synthetic sound of a slot at the current rate (empty before the first start, and
        for a slot the bank has a sample for). */
    const std::vector<float>& getSyntheticSound (int soundSlot) const noexcept;

    /** Tests and tools, only while no block is running: one voice of the pool, and
        how many voices are busy. */
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    int countBusyVoices() const noexcept;

    //==============================================================================
    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** Whether every block times itself for the load counters (cpuLoad, overloadCount): on
        from a device start, off from prepareToRender. Benchmarks turn it on to time the
        callback as a device runs it. Only while no block runs. */
    void setMeasuresLoad (bool on) noexcept { measureLoad = on; }

    /** Tests: true while the reverb is skipped (no input since it fell silent). */
    bool isReverbAsleep() const noexcept { return reverbAsleep; }

    /** Tests: true while a piece's strip sleeps (no voice, at rest: it would add only zeros). */
    bool isStripAsleep (int pieceId) const noexcept { return ! stripSounding[(size_t) pieceId]; }

private:
    //==============================================================================
    // Values shared between threads, each its own atomic (or a lock-free queue). They are
    // private: the UI, the session and the offline render reach them only through
    // EngineControl (engine/EngineControl.h); tests through EngineTestAccess (tests/support).
    friend class EngineControl;
    friend struct EngineTestAccess;

    /** Map key -> PieceId or -1. Written by the message thread, read by the MIDI thread. */
    std::array<std::atomic<int>, mapKeyCount> noteMap;
    HitQueue hitQueue;
    /** Filled and drained on the audio thread: the device's own MIDI of this cycle. */
    HitQueue deviceHitQueue;
    /** The device's own MIDI (JACK MIDI): the log and learn notes for the message thread. */
    PadParameters padParameters; // the pad conditioning: written by the message thread, read by the MIDI producers
    DeviceMidiInput deviceMidi { noteMap, pedalPosition, hiHatCC4, deviceHitQueue, &padParameters };
    /** True while a take records: the MIDI input also queues what sounds nothing (note-offs,
        unmapped notes, ...) for the take. Written by the message thread. */
    std::atomic<bool> takeRecording { false };
    /** A take played back: the same events from a producer of its own (the playback thread). */
    HitQueue takeQueue;
    std::atomic<int> testHit { -1 };       // piece * 128 + velocity, taken by exchange
    std::atomic<int> pedalPosition { -1 }; // last controller-4 value, -1 = none yet
    std::atomic<bool> hiHatCC4 { false };  // "Pedal CC4"
    std::atomic<bool> cymbalChoke { true }; // "Ahogar platillos": an edge grab stops a ringing cymbal
    std::atomic<float> masterVolume { 0.35f };

    std::array<ChannelParams, piece::count> channels;
    std::array<CymbalResponse, 2> cymbals; // crash1, crash2
    std::atomic<bool> limiter { true };

    /** Written by the audio thread, read by the play screen. */
    std::array<std::atomic<int>, piece::count> lastLayer; // layer, -2 synthetic, -1 none
    std::atomic<int> hiHatOpenPercent { -1 };
    /** Per piece, how its layers' variations take turns (a variation::Mode), -1 for what the
        kit's files say. Written by the message thread, read by the audio thread at a hit. */
    std::array<std::atomic<int>, piece::count> variationModes;
    /** Events taken from the queue plus test hits since construction (tests, tools). */
    std::atomic<int> handledEvents { 0 };
    /** The largest absolute output sample since it was last set to 0: the audio thread
        raises it, a test or tool resets it. */
    std::atomic<float> outputPeakHold { 0.0f };

    /** The engine clock: frames rendered since the last prepare (device start, kit swap or
        prepareToRender), published at the end of every block. */
    std::atomic<std::int64_t> framesRendered { 0 };


    //==============================================================================
    // The backing track, the metronome with its count-in, and the load counters. Their
    // message-thread operations and settings are reached through EngineControl. The engine
    // prepares them at device start and runs their audio-thread steps inside its block.
    // Declared before the device manager, so that they are destroyed after it.
    Metronome metronome;
    BackingTrackPlayer player { metronome };
    EngineStats stats;

    /** The largest number of frames rendered in one pass; longer device blocks are
        rendered in several passes, with the same result. */
    static constexpr int maxChunk = 256;

    /** The sleeping reverb: a return below reverbFloor (-100 dBFS) for reverbQuietSeconds,
        longer than its longest delay path (about 75 ms), without input, is only residue. */
    static constexpr float reverbFloor = 1.0e-5f;
    static constexpr double reverbQuietSeconds = 0.1;

    // The steps of one block, in order. Each runs on the audio thread only.
    void takeBlockEvent (const HitEvent& e, int numFrames) noexcept;
    void sortLaterEvents() noexcept;
    void handleHit (const HitEvent& e) noexcept;
    void reportEvent (EngineEvent::Kind kind, const HitEvent& e) noexcept;
    void handleHiHatHit (const HitEvent& e) noexcept;
    void chokeOpenHiHat (float openness) noexcept;
    void chokeCymbal (int pieceId) noexcept;
    void chokeSlots (unsigned slotMask, double seconds = cymbalChokeSeconds) noexcept;
    void takeTestHit() noexcept;
    SlotResponse responseForSlot (int soundSlot, int velocity) noexcept;
    /** A voice on the slot; its sample from the zone's own sounds when the kit has any. */
    void startVoice (int soundSlot, int velocity, float weight, float openness, int zone = 0) noexcept;
    int findVoiceFor() const noexcept;
    float openHiHatFadeFactor (float openness) const noexcept;
    void beginBackingTrackBlock (int numFrames) noexcept;
    void setUpChannels (int numFrames) noexcept;
    void setUpStrip (int pieceId) noexcept;
    /** ChannelStrip::isAtRest with the block's settled-gains test (stripSettled). */
    bool stripIsAtRest (size_t p) const noexcept { return strips[p].stateIsEmpty() && stripSettled[p]; }
    void clearBuses (int numFrames) noexcept;
    void renderVoices (int numFrames) noexcept;
    void renderVoice (Voice& v, int numFrames, const voicerender::Path& path) noexcept;
    bool passIsSilent (int firstFrame, int numFrames, float* const* outputs, int numOutputs) noexcept;
    void runChannelStrips (int numFrames) noexcept;
    void runReverb (int numFrames) noexcept;
    void mixFrames (int firstFrame, int numFrames, float* const* outputs, int numOutputs) noexcept;
    void publishBlockStatistics (int numFrames, std::chrono::steady_clock::time_point blockStart) noexcept;

    /** Prepares at a rate and block size: the part of a device start that needs no device. */
    void prepare (double newSampleRate, int newBlockSize, const EngineOptions& newOptions);
    /** Into sounds, the synthetic sounds of the slots forBank has no sample for, at
        syntheticRate; the others empty. Allocates. */
    void generateSyntheticSounds (const SampleBank& forBank, std::array<std::vector<float>, slot::count>& sounds) const;
    void freeAllVoices() noexcept;

    juce::AudioDeviceManager* deviceManager = nullptr; // the one that runs the blocks, if any
    std::atomic<CycleMidiSource*> cycleMidi { nullptr }; // the running device's MIDI, when it has its own
    /** What happened in the blocks, on the engine clock: every hit that started a voice
        (real or test), pedal movement, choke, metronome beat and count-in step. The audio
        thread pushes; one consumer on the message thread drains (EngineControl::drainEvents). */
    std::unique_ptr<EngineEventQueue> events = std::make_unique<EngineEventQueue>();
    UiWake uiWake; // notified after a device block that left events or brought MIDI
    SampleBank bank;
    SampleChooser chooser; // prepared for bank
    std::uint64_t variationSeed = SampleChooser::defaultSeed;
    double sampleRate = 48000.0;
    int blockSize = 256;
    std::array<Voice, numVoices> voices;
    unsigned nextVoice = 0;
    std::array<std::vector<float>, slot::count> synthetic;
    double syntheticRate = 0.0; // the rate of the last start, 0 before it
    EngineOptions options;       // as given to the last prepare
    const dsp::Kernels* kernels = &dsp::kernels(); // options.kernelTable()

    // Block state, audio thread only.
    std::int64_t blockStartFrame = 0; // engine clock of this block's first frame
    int blockFrames = 0;
    int laterEventCount = 0; // events of this block after its first frame (laterEvents)
    bool halfOpenHasSample = false; // slot 11 has a sample in some layer, for this block
    float masterTarget = 0.35f;     // masterVolume as read at the start of the block
    float smoothedMaster = 0.0f;
    float smoothingStep = 0.0f;   // c5 = 1 - exp (-1 / (5 ms x sample rate))
    bool songPlaying = false;     // the backing track sounds in this block
    float blockMixPeak = 0.0f;    // largest |mix| before the master stage, this block
    float blockOutputPeak = 0.0f; // largest |output| of this block
    std::array<double, piece::count> pitchRatio {};
    int busyVoices = 0; // busy after the last pass
    bool voicesMayBeBusy = true; // false: the pool was empty after the last pass and nothing started since
    std::array<std::uint64_t, (numVoices + 63) / 64> busyMask {}; // bit i: voice i may be busy (set when it starts)
    unsigned piecesWithVoices = 0; // bit p: piece p had a busy voice after the last pass, or one started since
    unsigned stripsSetUp = 0;      // bit p: strip p's effects are set up for this block
    bool channelsSetUp = false;    // the block's channel set-up has run
    bool measureLoad = true;       // time every block for the load counters
    float meterFallFactor = 1.0f; // the meters' fall for blocks of meterFallFrames at meterFallRate
    int meterFallFrames = -1;
    double meterFallRate = 0.0;

    // Mixer, audio thread only: the block's strip set-up, the ten strips, the shared
    // reverb and the limiter.
    MixerBlockSetup mixer;
    std::array<ChannelStrip, piece::count> strips;
    juce::Reverb reverb;
    MasterStage masterStage;
    bool blockHasSend = false; // some strip sends to the reverb in this block
    bool passHasSend = false;  // some strip that ran in this pass sends to the reverb
    bool wetIsZero = false;    // the pass's reverb return is zeros, not written to wetLeft/wetRight
    bool reverbAsleep = true;  // cleared, and no input since: it would return exact zeros
    int reverbQuietFrames = 0; // frames without input and with a return below reverbFloor

    // The signals of one pass, audio thread only: per-piece buses from the voices, the
    // strips' dry mix and reverb send, the reverb return, and the final mix.
    std::array<bool, piece::count> busHasInput {}; // a voice played into the bus in this pass
    std::array<bool, piece::count> stripSounding {}; // the strip ran in the last pass (did not sleep)
    std::array<bool, piece::count> stripSettled {}; // ChannelStrip::gainsHaveSettled, tested once a block, kept by processStrips
    std::array<int, piece::count> busDirtyFrames {}; // leading frames of the bus that may be non-zero
    unsigned dirtyBuses = 0;                          // the buses whose busDirtyFrames is above 0, a bit a piece
    int sendDirtyFrames = maxChunk;                   // the same for the reverb send
    alignas (16) float busLeft[piece::count][maxChunk] {};
    alignas (16) float busRight[piece::count][maxChunk] {};
    float* busLeftPointers[piece::count] {}; // busLeft[p] and busRight[p], as processStrips takes them
    float* busRightPointers[piece::count] {};
    alignas (16) float dryLeft[maxChunk] {};
    alignas (16) float dryRight[maxChunk] {};
    alignas (16) float sendLeft[maxChunk] {};
    alignas (16) float sendRight[maxChunk] {};
    alignas (16) float wetLeft[maxChunk] {};
    alignas (16) float wetRight[maxChunk] {};
    alignas (16) float mixLeft[maxChunk] {};
    alignas (16) float mixRight[maxChunk] {};

    // This block's events after its first frame, in frame order once sorted (room for all
    // three queues), audio thread only. Last, so that the state every block uses stays together.
    std::array<HitEvent, 3 * HitQueue::capacity> laterEvents {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
