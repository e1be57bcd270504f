#include "engine/AudioEngine.h"

#include "engine/HiHat.h"
#include "engine/LowLatencyDevice.h"
#include "engine/SyntheticSounds.h"
#include "engine/VoiceKernels.h"
#include "engine/VelocityResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TISKALON_VOICE_SSE2 1
#else
#define TISKALON_VOICE_SSE2 0
#endif

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TISKALON_MIX_AVX2 1
#else
#define TISKALON_MIX_AVX2 0
#endif

namespace
{
/** How the clear frames of a voice may be computed: unitStepCopy takes the scaled-copy
    path at a step of exactly 1, wide the AVX2 kernels (when the processor has them). */
struct VoicePath
{
    bool unitStepCopy = true;
    bool wide = false;
};

/** bus += (src x gain) x level over n frames, left and right (right from the left source
    when mono): the frame arithmetic of a voice at a whole position and a step of 1. */
void addScaledBaseline (float* busLeft, float* busRight, const float* left, const float* right, int n, float gain,
                        float level, bool mono) noexcept
{
    int i = 0;
#if TISKALON_VOICE_SSE2
    const __m128 g = _mm_set1_ps (gain), e = _mm_set1_ps (level);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (left + i), g), e);
        const __m128 r = mono ? l : _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (right + i), g), e);
        _mm_storeu_ps (busLeft + i, _mm_add_ps (_mm_loadu_ps (busLeft + i), l));
        _mm_storeu_ps (busRight + i, _mm_add_ps (_mm_loadu_ps (busRight + i), r));
    }
#endif
    for (; i < n; ++i)
    {
        const float l = left[i] * gain * level;
        busLeft[i] += l;
        busRight[i] += mono ? l : right[i] * gain * level;
    }
}

void addScaled (float* busLeft, float* busRight, const float* left, const float* right, int n, float gain,
                float level, bool mono, bool wide) noexcept
{
    if (wide)
        voicekernels::addScaledWide (busLeft, busRight, left, right, n, gain, level, mono);
    else
        addScaledBaseline (busLeft, busRight, left, right, n, gain, level, mono);
}

int interpolateWide (float* busLeft, float* busRight, const float* left, const float* right, bool mono, int length,
                     double& position, double step, int n, float gain, float level) noexcept
{
    return voicekernels::interpolateWide (busLeft, busRight, left, right, mono, length, position, step, n, gain,
                                          level);
}

#if TISKALON_MIX_AVX2
/** The drum mix at a settled master volume, (wet + dry) x master, eight frames at a time
    with AVX2 (the same operations per lane, no fused multiply-add); with Measure it raises
    peak to the largest |x| of the frames made. WetIsRead false takes the return as zeros.
    Returns the frames done (a multiple of 8). */
template <bool WetIsRead, bool Measure>
__attribute__ ((target ("avx2"))) int mixEightFrames (const float* wetLeft, const float* wetRight,
                                                      const float* dryLeft, const float* dryRight, float* outLeft,
                                                      float* outRight, int n, float master, float& peak) noexcept
{
    const __m256 m = _mm256_set1_ps (master);
    const __m256 mask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    __m256 lanes = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 wl = WetIsRead ? _mm256_loadu_ps (wetLeft + i) : _mm256_setzero_ps();
        const __m256 wr = WetIsRead ? _mm256_loadu_ps (wetRight + i) : _mm256_setzero_ps();
        const __m256 l = _mm256_mul_ps (_mm256_add_ps (wl, _mm256_loadu_ps (dryLeft + i)), m);
        const __m256 r = _mm256_mul_ps (_mm256_add_ps (wr, _mm256_loadu_ps (dryRight + i)), m);
        _mm256_storeu_ps (outLeft + i, l);
        _mm256_storeu_ps (outRight + i, r);
        if constexpr (Measure)
        {
            lanes = _mm256_max_ps (_mm256_and_ps (l, mask), lanes);
            lanes = _mm256_max_ps (_mm256_and_ps (r, mask), lanes);
        }
    }
    if constexpr (Measure)
    {
        alignas (32) float v[8];
        _mm256_store_ps (v, lanes);
        for (const float x : v)
            peak = std::max (peak, x);
    }
    return i;
}
#endif

#if TISKALON_MIX_AVX2
/** a[0..n) and b[0..n) to +0, eight floats a store: a bus pair's leftovers from the last
    pass, without two library calls. */
// GCC would turn the loop back into memset calls; clang keeps the stores (and has no such
// attribute).
#if defined(__clang__)
#define TISKALON_ZERO_STORES __attribute__ ((target ("avx2")))
#else
#define TISKALON_ZERO_STORES __attribute__ ((target ("avx2"), optimize ("no-tree-loop-distribute-patterns")))
#endif
TISKALON_ZERO_STORES void zeroPairWide (float* a, float* b, int n) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    int i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 32; k += 8)
        {
            _mm256_storeu_ps (a + i + k, zero);
            _mm256_storeu_ps (b + i + k, zero);
        }
    for (; i + 8 <= n; i += 8)
    {
        _mm256_storeu_ps (a + i, zero);
        _mm256_storeu_ps (b + i, zero);
    }
    for (; i < n; ++i)
        a[i] = b[i] = 0.0f;
}
#endif

/** Renders one voice over n frames into its piece's buses. The variants differ only in
    what a frame does, so the loop carries no tests it does not need: WithSample reads
    stereo sample data with linear interpolation (else a mono synthetic sound, taken as
    is), Envelope applies the crash attack-to-sustain envelope, Fade the choke fade.
    Without Envelope every frame is multiplied by level: 1 (exact), or the sustain value
    of a crash envelope that has reached it.
    Frames that cannot reach the end of the data run without the end test. */
/** How far ahead of its read position a voice asks for its data, in frames (at least the
    next pass). */
constexpr int prefetchAheadFrames = 512;

template <bool WithSample, bool Envelope, bool Fade, bool Mono> struct VoiceFrames
{
    Voice& v;
    const float* left;
    const float* right; // left itself when Mono
    int length;
    double step, sourceRate;
    float* busLeft;
    float* busRight;
    float level;
    VoicePath path;

    double position = v.position;
    float fadeLevel = v.fadeLevel;
    const float gain = v.gain;
    const float fadeFactor = v.fadeFactor;
    const float attackGain = v.attackGain;
    const float sustainDelta = v.sustainGain - v.attackGain;

    /** One frame; false when the voice has ended (and was freed). */
    template <bool CheckEnd> bool frame (int i) noexcept
    {
        const int k = (int) position;
        float l, r;

        if constexpr (WithSample)
        {
            if (CheckEnd && k + 1 >= length)
                return false;
            const auto frac = (float) (position - (double) k);
            l = (left[k] + (left[k + 1] - left[k]) * frac) * gain;
            if constexpr (Mono)
                r = l;
            else
                r = (right[k] + (right[k + 1] - right[k]) * frac) * gain;
        }
        else
        {
            if (CheckEnd && k >= length)
                return false;
            l = r = left[k] * gain;
        }

        position += step;

        if constexpr (Envelope)
        {
            const auto x = (float) std::clamp (position / sourceRate / 0.08, 0.0, 1.0);
            const float envelope = attackGain + sustainDelta * x;
            l *= envelope;
            r *= envelope;
        }
        else
        {
            l *= level;
            r *= level;
        }

        if constexpr (Fade)
        {
            l *= fadeLevel;
            r *= fadeLevel;
            fadeLevel *= fadeFactor;
        }

        busLeft[i] += l;
        busRight[i] += r;

        if constexpr (Fade)
            return ! (fadeLevel < 0.001f);
        else
            return true;
    }

    void render (int n) noexcept
    {
        // Frames whose read position stays clear of the end by a whole step, with a
        // frame to spare for rounding in the accumulated position.
        const double room = (double) (length - (WithSample ? 1 : 0)) - position;
        const double clearFrames = step > 0.0 ? room / step - 1.0 : 0.0;
        const int safe = clearFrames > 0.0 ? (int) std::min ((double) n, clearFrames) : 0;

        int i = 0;
        if constexpr (! Envelope && ! Fade)
        {
            // At a step of exactly 1 from a whole position every interpolation fraction is
            // 0: each frame is the sample itself, scaled (a + (b - a) x 0 is a), so the
            // frames are a scaled copy.
            // (A whole position told by truncation, which for a non-negative position is its
            // floor; the library's floor is a call on processors without SSE4.1.)
            if (path.unitStepCopy && step == 1.0 && position >= 0.0 && position < 2147483647.0
                && position == (double) (int) position)
            {
                const int k0 = (int) position;
                addScaled (busLeft, busRight, left + k0, right + k0, safe, gain, level, Mono || ! WithSample,
                           path.wide);
                position += (double) safe;
                i = safe;
            }
#if TISKALON_VOICE_SSE2
            if (WithSample && path.wide && i == 0)
            {
                i = interpolateWide (busLeft, busRight, left, right, Mono, length, position, step, safe, gain, level);
            }
            for (; i + 4 <= safe; i += 4)
                fourClearFrames (i);
#endif
        }
        for (; i < safe; ++i)
            if (! frame<false> (i))
                return v.free();
        for (; i < n; ++i)
            if (! frame<true> (i))
                return v.free();

        v.position = position;
        v.fadeLevel = fadeLevel;
        prefetchNextPass (n);
    }

#if TISKALON_VOICE_SSE2
    /** Four frames of frame<false>() without envelope or fade, four lanes at a time.
        The read positions still accumulate one step at a time, and each lane does the
        same IEEE operations in the same order as the scalar frame, so the result is
        identical to it. */
    void fourClearFrames (int i) noexcept
    {
        const double p0 = position, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
        position = p3 + step;

        const __m128d low = _mm_set_pd (p1, p0), high = _mm_set_pd (p3, p2);
        const __m128i kLow = _mm_cvttpd_epi32 (low), kHigh = _mm_cvttpd_epi32 (high);
        const int k0 = _mm_cvtsi128_si32 (kLow), k1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (kLow, 1));
        const int k2 = _mm_cvtsi128_si32 (kHigh), k3 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (kHigh, 1));
        const __m128 g = _mm_set1_ps (gain), e = _mm_set1_ps (level);

        if constexpr (WithSample)
        {
            const __m128 fracLow = _mm_cvtpd_ps (_mm_sub_pd (low, _mm_cvtepi32_pd (kLow)));
            const __m128 fracHigh = _mm_cvtpd_ps (_mm_sub_pd (high, _mm_cvtepi32_pd (kHigh)));
            const __m128 frac = _mm_movelh_ps (fracLow, fracHigh);

            const auto interpolate = [&] (const float* data)
            {
                // Pairs (data[k], data[k + 1]) of the four frames, then split into the
                // four first and the four second values.
                const __m128 pairs01 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (data + k0)),
                                                     (const __m64*) (data + k1));
                const __m128 pairs23 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (data + k2)),
                                                     (const __m64*) (data + k3));
                const __m128 a = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
                const __m128 b = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
                return _mm_mul_ps (_mm_mul_ps (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), frac)), g), e);
            };

            const __m128 l = interpolate (left);
            _mm_storeu_ps (busLeft + i, _mm_add_ps (_mm_loadu_ps (busLeft + i), l));
            _mm_storeu_ps (busRight + i, _mm_add_ps (_mm_loadu_ps (busRight + i), Mono ? l : interpolate (right)));
        }
        else
        {
            const __m128 value = _mm_mul_ps (_mm_mul_ps (_mm_set_ps (left[k3], left[k2], left[k1], left[k0]), g), e);
            _mm_storeu_ps (busLeft + i, _mm_add_ps (_mm_loadu_ps (busLeft + i), value));
            _mm_storeu_ps (busRight + i, _mm_add_ps (_mm_loadu_ps (busRight + i), value));
        }
    }
#endif

    /** Many voices read many streams at once, more than the hardware prefetcher follows;
        asking now for the data of the next pass lets it arrive while other voices render. */
    void prefetchNextPass (int n) const noexcept
    {
#if defined(__GNUC__) || defined(__clang__)
        // The frames a pass further on: with short blocks the very next pass comes too soon
        // for data from memory to arrive; each pass asks for the frames it then leaves ahead.
        const int span = (int) ((double) n * step) + 2;
        const int first = std::min (length - 1, (int) position + std::max (span, prefetchAheadFrames));
        const int last = std::min (length - 1, first + span);
        constexpr int floatsPerLine = 16;
        for (int k = first; k <= last; k += floatsPerLine)
        {
            __builtin_prefetch (left + k);
            if constexpr (WithSample && ! Mono)
                __builtin_prefetch (right + k);
        }
#else
        juce::ignoreUnused (n);
#endif
    }
};

template <bool WithSample, bool Envelope, bool Fade, bool Mono>
void renderVoiceFrames (Voice& v, const float* left, const float* right, int length, double step, double sourceRate,
                        float* busLeft, float* busRight, int n, float level, VoicePath path) noexcept
{
    VoiceFrames<WithSample, Envelope, Fade, Mono> frames {
        v, left, right, length, step, sourceRate, busLeft, busRight, level, path
    };
    frames.render (n);
}

template <bool WithSample, bool Mono>
void renderVoiceWithSource (Voice& v, const float* left, const float* right, int length, double step, double sourceRate,
                            float* busLeft, float* busRight, int n, bool constantSustain, VoicePath path) noexcept
{
    // Crash voices carry an envelope; at unity attack and sustain it multiplies by exactly 1.
    // Once the read position has passed 80 ms the envelope stays at its sustain value (the
    // position only grows), so the rest of the voice multiplies by that constant instead.
    bool envelope =
        (v.slot == piece::crash1 || v.slot == piece::crash2) && ! (v.attackGain == 1.0f && v.sustainGain == 1.0f);
    float level = 1.0f;
    if (envelope && constantSustain && v.position / sourceRate / 0.08 >= 1.0)
    {
        envelope = false;
        level = v.attackGain + (v.sustainGain - v.attackGain) * 1.0f;
    }
    const bool fade = v.fadeFactor < 1.0f;

    if (envelope)
    {
        if (fade)
            renderVoiceFrames<WithSample, true, true, Mono> (v, left, right, length, step, sourceRate, busLeft,
                                                             busRight, n, level, path);
        else
            renderVoiceFrames<WithSample, true, false, Mono> (v, left, right, length, step, sourceRate, busLeft,
                                                              busRight, n, level, path);
    }
    else
    {
        if (fade)
            renderVoiceFrames<WithSample, false, true, Mono> (v, left, right, length, step, sourceRate, busLeft,
                                                              busRight, n, level, path);
        else
            renderVoiceFrames<WithSample, false, false, Mono> (v, left, right, length, step, sourceRate, busLeft,
                                                               busRight, n, level, path);
    }
}

bool isUsableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }
} // namespace

//==============================================================================
AudioEngine::AudioEngine()
{
    for (size_t p = 0; p < (size_t) piece::count; ++p)
    {
        busLeftPointers[p] = busLeft[p];
        busRightPointers[p] = busRight[p];
    }
    deviceMidi.recordSoundless (&takeRecording); // JACK MIDI reaches a take as the MIDI input does
    for (auto& key : noteMap)
        key.store (piece::none);
    for (auto& l : lastLayer)
        l.store (-1);
    pitchRatio.fill (1.0);
    metronome.setEventQueue (events.get());
}

AudioEngine::~AudioEngine()
{
    deviceManager.removeAudioCallback (this);
    deviceManager.closeAudioDevice();
}

juce::String AudioEngine::openAudioDevice (const juce::XmlElement* savedState)
{
    auto error = deviceManager.initialise (0, 2, savedState, true, {}, nullptr);
   #if JUCE_WINDOWS
    // Nothing stored: a first start gets the lowest latency that opens.
    if (savedState == nullptr && lowlatency::openLowestLatency (deviceManager).isNotEmpty())
        error.clear();
   #endif
    deviceManager.addAudioCallback (this);
    return error;
}

void AudioEngine::setDeviceMidiLearnGeneration (const std::atomic<int>* generation)
{
    deviceMidi.learnGeneration.store (generation, std::memory_order_release);
    // The callback runs under this lock: once it is ours, no block reads the old pointer.
    const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
}

void AudioEngine::swapSampleBank (SampleBank& newBank)
{
    // Detached, no block can run: the bank and the voices that point into it are ours alone.
    // After the first start, the built-in sounds the new bank needs, at the rate of that
    // start, made before the engine is detached.
    std::array<std::vector<float>, slot::count> sounds;
    if (syntheticRate > 0.0)
        generateSyntheticSounds (newBank, sounds);

    deviceManager.removeAudioCallback (this);
    freeAllVoices();
    std::swap (bank, newBank);
    if (syntheticRate > 0.0)
        std::swap (synthetic, sounds);
    for (auto& l : lastLayer)
        l.store (-1);
    hiHatOpenPercent.store (-1);
    deviceManager.addAudioCallback (this);
}

void AudioEngine::prepareToRender (double newSampleRate, int newBlockSize)
{
    // Offline, blocks come faster than real time: the song waits for its decoder instead of
    // losing audio, so that a render is complete and repeatable.
    player.setWaitForReadAhead (true);
    // Offline the load of a block says nothing about a device: a render times itself as a
    // whole, and the two clock readings of every block would cost more than a quiet block.
    measureLoad = false;
    prepare (newSampleRate, newBlockSize);
}

const std::vector<float>& AudioEngine::getSyntheticSound (int soundSlot) const noexcept
{
    static const std::vector<float> none;
    return soundSlot >= 0 && soundSlot < slot::count ? synthetic[(size_t) soundSlot] : none;
}

int AudioEngine::countBusyVoices() const noexcept
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return ! v.isFree(); });
}

//==============================================================================
void AudioEngine::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                    int numOutputChannels, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    // The device's own MIDI of this cycle goes into the hit queue of this very block.
    if (auto* midi = cycleMidi.load (std::memory_order_relaxed))
        deviceMidi.takeCycle (*midi, numSamples);
    renderBlock (outputChannelData, numOutputChannels, numSamples);
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
    {
        player.setWaitForReadAhead (false); // a device's callback never waits
        measureLoad = true;
        prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());

        // Hits queued while no device ran are from the past: played now they would all land
        // in the first block at once. No block runs during a device start, so this thread may
        // take the consumer's side of the queue.
        hitQueue.drain ([] (const HitEvent&) {});
        deviceHitQueue.drain ([] (const HitEvent&) {});
        takeQueue.drain ([] (const HitEvent&) {});
    }
    cycleMidi.store (dynamic_cast<CycleMidiSource*> (device), std::memory_order_relaxed);
}

void AudioEngine::audioDeviceStopped()
{
    cycleMidi.store (nullptr, std::memory_order_relaxed);
    player.releaseResources();
}

void AudioEngine::prepare (double newSampleRate, int newBlockSize)
{
    // A device that reports no usable rate keeps the last one, so that no time
    // conversion divides by zero.
    if (isUsableRate (newSampleRate))
        sampleRate = newSampleRate;
    blockSize = std::max (1, newBlockSize);

    player.prepareToPlay (blockSize, sampleRate);
    metronome.prepare (sampleRate);

    // Channel strips: filter and compressor states, limiter gain, smoothed pan gains.
    for (auto& strip : strips)
        strip.reset();
    busDirtyFrames.fill (maxChunk);
    dirtyBuses = (1u << piece::count) - 1;
    sendDirtyFrames = maxChunk;
    masterStage.reset();
    smoothedMaster = 0.0f;
    pitchRatio.fill (1.0);

    // Reverb: rate, cleared delay lines, parameters; asleep until something is sent to it.
    drumreverb::prepare (reverb, sampleRate);
    reverbAsleep = true;
    reverbQuietFrames = 0;

    syntheticRate = sampleRate;
    generateSyntheticSounds (bank, synthetic);

    freeAllVoices();
    nextVoice = 0;

    // The engine clock starts again with the first block.
    blockStartFrame = 0;
    framesRendered.store (0, std::memory_order_relaxed);
}

void AudioEngine::generateSyntheticSounds (const SampleBank& forBank,
                                           std::array<std::vector<float>, slot::count>& sounds) const
{
    // Only for the slots without a sample in any layer: a slot with one never plays its
    // built-in sound (a hit takes the nearest layer that has a sample).
    std::array<bool, slot::count> wanted {};
    for (int s = 0; s < slot::count; ++s)
        wanted[(size_t) s] = ! forBank.slotHasAnySample (s);
    synthetic::generateWanted (syntheticRate, sounds, wanted);
}

void AudioEngine::freeAllVoices() noexcept
{
    for (auto& v : voices)
        v.free();
    busyVoices = 0;
    voicesMayBeBusy = false;
    piecesWithVoices = 0;
    busyMask.fill (0);
}

//==============================================================================
void AudioEngine::renderBlock (float* const* outputs, int numOutputs, int numFrames) noexcept
{
    // Flush-to-zero for the whole block; the start time feeds the load figures.
    const juce::ScopedNoDenormals noDenormals;
    const auto blockStart = measureLoad ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point {};
    numFrames = std::max (0, numFrames);
    channelsSetUp = false;
    blockFrames = numFrames;

    // Which hi-hat blend applies is fixed for the block.
    halfOpenHasSample = bank.slotHasAnySample (slot::halfOpenHiHat);

    // Everything queued so far takes effect in this block: on its first frame, or on the
    // frame its offset names, which is kept for the pass that starts there.
    laterEventCount = 0;
    const auto take = [this, numFrames] (const HitEvent& e) { takeBlockEvent (e, numFrames); };
    const int drained = hitQueue.drain (take) + deviceHitQueue.drain (take) + takeQueue.drain (take);
    if (drained > 0)
        handledEvents.store (handledEvents.load (std::memory_order_relaxed) + drained, std::memory_order_relaxed);
    sortLaterEvents();

    takeTestHit();

    masterTarget = masterVolume.load (std::memory_order_relaxed);

    beginBackingTrackBlock (numFrames);
    setUpChannels (numFrames);

    blockMixPeak = 0.0f;
    blockOutputPeak = 0.0f;
    // Passes of at most maxChunk frames; an event inside the block ends the pass before its
    // frame, so the frames before it are exactly what they would have been without it.
    int nextLater = 0;
    for (int first = 0; first < numFrames;)
    {
        for (; nextLater < laterEventCount && laterEvents[(size_t) nextLater].offset <= first; ++nextLater)
            handleHit (laterEvents[(size_t) nextLater]);
        int end = std::min (numFrames, first + maxChunk);
        if (nextLater < laterEventCount)
            end = std::min (end, laterEvents[(size_t) nextLater].offset);
        const int n = end - first;
        first = end;

        clearBuses (n);
        renderVoices (n);
        if (passIsSilent (end - n, n, outputs, numOutputs))
            continue;
        runChannelStrips (n);
        runReverb (n);
        mixFrames (end - n, n, outputs, numOutputs);
    }

    blockStartFrame += numFrames;
    framesRendered.store (blockStartFrame, std::memory_order_relaxed);

    if (blockOutputPeak > outputPeakHold.load (std::memory_order_relaxed))
        outputPeakHold.store (blockOutputPeak, std::memory_order_relaxed);

    publishBlockStatistics (numFrames, blockStart);
}

void AudioEngine::takeBlockEvent (const HitEvent& e, int numFrames) noexcept
{
    // An offset outside the block is clamped into it: late rather than lost.
    HitEvent event = e;
    event.offset = std::clamp (e.offset, 0, std::max (0, numFrames - 1));
    if (event.offset == 0)
    {
        handleHit (event);
        return;
    }
    if (laterEventCount < (int) laterEvents.size())
        laterEvents[(size_t) laterEventCount++] = event;
}

void AudioEngine::sortLaterEvents() noexcept
{
    // Insertion sort, stable: the events of one producer arrive in frame order already, so
    // this is one comparison per event in the usual case.
    for (int i = 1; i < laterEventCount; ++i)
    {
        const HitEvent e = laterEvents[(size_t) i];
        int j = i;
        for (; j > 0 && laterEvents[(size_t) (j - 1)].offset > e.offset; --j)
            laterEvents[(size_t) j] = laterEvents[(size_t) (j - 1)];
        laterEvents[(size_t) j] = e;
    }
}

void AudioEngine::takeTestHit() noexcept
{
    // A plain load first: the exchange (a locked instruction) only when there is a hit to take.
    if (testHit.load (std::memory_order_relaxed) < 0)
        return;
    const int request = testHit.exchange (-1);
    if (request < 0)
        return;

    const int p = request / 128;
    if (p >= piece::count)
        return;

    HitEvent e;
    e.piece = p;
    e.velocity = request % 128;
    e.note = -1;
    e.pedal = (p == piece::hihat && hiHatCC4.load (std::memory_order_relaxed)) ? pedalPosition.load() : -1;
    handleHit (e);
    handledEvents.store (handledEvents.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void AudioEngine::handleHit (const HitEvent& e) noexcept
{
    if (e.choke)
    {
        reportEvent (EngineEvent::Kind::choke, e);
        if (cymbalChoke.load (std::memory_order_relaxed))
            chokeCymbal (e.piece);
        return;
    }

    switch (e.piece)
    {
    case piece::soundlessMessage:
        reportEvent (EngineEvent::Kind::message, e);
        break;

    case piece::pedalMovement:
        reportEvent (EngineEvent::Kind::pedal, e);
        if (hiHatCC4.load (std::memory_order_relaxed))
            chokeOpenHiHat (hihat::opennessFromPedal (e.velocity));
        break;

    case piece::hihat:
        reportEvent (EngineEvent::Kind::hit, e);
        handleHiHatHit (e);
        break;

    case piece::pedal:
        reportEvent (EngineEvent::Kind::hit, e);
        chokeOpenHiHat (0.0f);
        startVoice (piece::pedal, e.velocity, 1.0f, 0.0f);
        break;

    default:
        if (piece::isValid (e.piece))
        {
            reportEvent (EngineEvent::Kind::hit, e);
            startVoice (e.piece, e.velocity, 1.0f, 0.0f);
        }
        break;
    }
}

void AudioEngine::reportEvent (EngineEvent::Kind kind, const HitEvent& e) noexcept
{
    // On the frame where the event takes effect inside this block.
    const int offset = std::clamp (e.offset, 0, std::max (0, blockFrames - 1));
    EngineEvent out;
    out.kind = kind;
    out.frame = blockStartFrame + offset;
    out.channel = e.channel;
    if (kind == EngineEvent::Kind::pedal)
    {
        out.value = e.velocity;
    }
    else if (kind == EngineEvent::Kind::message)
    {
        out.velocity = e.pedal;
        out.note = e.note;
        out.value = e.velocity;
    }
    else
    {
        out.piece = e.piece;
        out.note = e.note;
        if (kind == EngineEvent::Kind::choke)
            out.value = e.velocity;
        else
            out.velocity = e.velocity;
    }
    events->push (out);
}

void AudioEngine::handleHiHatHit (const HitEvent& e) noexcept
{
    // Openness from the pedal (or the note), then the choke, then one or two weighted sounds.
    const auto plan = hihat::planHit (e.pedal, e.note, halfOpenHasSample);
    if (plan.choke)
        chokeOpenHiHat (plan.chokeOpenness);
    hiHatOpenPercent.store (plan.openPercent, std::memory_order_relaxed);
    startVoice (plan.firstSlot, e.velocity, plan.firstWeight, plan.openness);
    startVoice (plan.secondSlot, e.velocity, plan.secondWeight, plan.openness);
}

void AudioEngine::chokeOpenHiHat (float openness) noexcept
{
    hihat::chokeOpenHiHat (voices.data(), numVoices, openness, sampleRate);
}

void AudioEngine::chokeCymbal (int pieceId) noexcept
{
    // Every ringing voice of the piece fades to -60 dB over cymbalChokeSeconds and is then
    // freed, through the same per-voice fade as a hi-hat choke; a fade already faster stays.
    if (! (pieceId == piece::crash1 || pieceId == piece::crash2 || pieceId == piece::ride))
        return;
    const double frames = cymbalChokeSeconds * sampleRate;
    const float factor = frames > 0.0 ? (float) std::exp (std::log (0.001) / frames) : 0.0f;
    for (auto& v : voices)
        if (v.slot == pieceId)
            v.fadeFactor = std::min (v.fadeFactor, factor);
}

SlotResponse AudioEngine::responseForSlot (int soundSlot, int velocityValue) noexcept
{
    // The crash cymbals (slots 0 and 1) take their values from their CymbalResponse,
    // which also records the hit.
    return cymbal::responseForHit (soundSlot, velocityValue, cymbals);
}

void AudioEngine::startVoice (int soundSlot, int velocityValue, float weight, float openness) noexcept
{
    if (! (weight > 0.00001f) || soundSlot < 0 || soundSlot >= slot::count)
        return;

    const auto response = responseForSlot (soundSlot, velocityValue);
    if (response.cutEarlier)
        cymbal::cutSlot (voices.data(), numVoices, soundSlot);
    float gain = velocity::gainFor (velocityValue, response.curveExponent);

    const auto& lists = bank.lists[(size_t) soundSlot];
    const std::array<bool, layer::count> layerHasSample { ! lists[0].empty(), ! lists[1].empty(), ! lists[2].empty() };
    const int chosenLayer = velocity::chooseLayer (velocityValue, response.hardThreshold, layerHasSample);
    const SampleEntry* sample = chosenLayer >= 0 ? &lists[(size_t) chosenLayer].front() : nullptr;

    gain *= weight;
    if (sample != nullptr && response.balancing)
        gain *= sample->gain;

    lastLayer[(size_t) slot::pieceOf (soundSlot)].store (sample != nullptr ? chosenLayer : -2);

    const int index = findVoiceFor();
    auto& v = voices[(size_t) index];
    voicesMayBeBusy = true;
    busyMask[(size_t) index / 64] |= std::uint64_t { 1 } << (index % 64);
    const int voicePiece = slot::pieceOf (soundSlot);
    piecesWithVoices |= 1u << voicePiece;
    // A voice that starts after the block's set-up needs its strip set up too.
    if (channelsSetUp && (stripsSetUp & (1u << voicePiece)) == 0)
        setUpStrip (voicePiece);
    v.slot = soundSlot;
    v.position = 0.0;
    v.gain = gain;
    v.sample = sample;
    v.attackGain = response.attackGain;
    v.sustainGain = response.sustainGain;
    v.openness = openness;
    v.fadeLevel = 1.0f;
    v.fadeFactor = soundSlot == slot::openHiHat && openness < 0.98f ? openHiHatFadeFactor (openness) : 1.0f;
    nextVoice = (unsigned) (index + 1) % (unsigned) numVoices;
}

int AudioEngine::findVoiceFor() const noexcept
{
    for (int i = 0; i < numVoices; ++i)
    {
        const int index = (int) ((nextVoice + (unsigned) i) % (unsigned) numVoices);
        if (voices[(size_t) index].isFree())
            return index;
    }

    // All busy: the voice that has played longest in its own source time goes; it
    // is overwritten at once. Ties keep the lowest index.
    int oldest = 0;
    double oldestTime = -1.0;
    for (int i = 0; i < numVoices; ++i)
    {
        const auto& v = voices[(size_t) i];
        const double rate =
            v.sample != nullptr && isUsableRate (v.sample->sampleRate) ? v.sample->sampleRate : sampleRate;
        const double elapsed = v.position / rate;
        if (elapsed > oldestTime)
        {
            oldest = i;
            oldestTime = elapsed;
        }
    }
    return oldest;
}

float AudioEngine::openHiHatFadeFactor (float openness) const noexcept
{
    // An open hi-hat hit at a partly closed pedal rings shorter the more closed it is:
    // -60 dB after 0.95 o^2 + 0.12 seconds.
    return hihat::openDecayFactor (openness, sampleRate);
}

void AudioEngine::beginBackingTrackBlock (int numFrames) noexcept
{
    songPlaying = player.renderBlock (numFrames);
    metronome.beginBlock();
}

void AudioEngine::setUpChannels (int numFrames) noexcept
{
    juce::ignoreUnused (numFrames);

    // Channel strips: target gains and time constants for all, each parameter read once
    // for the block. The rest (pitch ratio, send, compressor values, filter coefficients)
    // only for the strips that will run: a strip without a voice that is at rest sleeps
    // through the block and adds only zeros, whatever its effects (see processStrips).
    prepareMixerBlock (channels, limiter, sampleRate, mixer, false);
    mixer.skipTransparent = ! alwaysRunEveryStage;
    mixer.sleepWhenSilent = ! alwaysRunEveryStage;
    mixer.wideVectors = useWideVectors;
    smoothingStep = mixer.time.smooth;
    blockHasSend = false;
    stripsSetUp = 0;
    channelsSetUp = true;
    // Whether each strip's gains have settled is tested once here; processStrips keeps it
    // current as the gains move, for every later test in the block.
    for (size_t p = 0; p < (size_t) piece::count; ++p)
    {
        stripSettled[p] = strips[p].gainsHaveSettled (mixer.strips[p], smoothingStep);
        if (alwaysRunEveryStage || (piecesWithVoices & (1u << p)) != 0 || ! stripIsAtRest (p))
            setUpStrip ((int) p);
    }
}

void AudioEngine::setUpStrip (int pieceId) noexcept
{
    const auto p = (size_t) pieceId;
    prepareStripEffects (channels[p], sampleRate, mixer.strips[p]);
    strips[p].beginBlock (mixer.strips[p]);
    pitchRatio[p] = mixer.strips[p].pitchRatio;
    blockHasSend = blockHasSend || mixer.strips[p].send != 0.0f;
    stripsSetUp |= 1u << pieceId;
}

void AudioEngine::clearBuses (int numFrames) noexcept
{
    // Only buses that may hold samples from an earlier pass are cleared; a bus whose strip
    // slept is still all zeros.
    busHasInput.fill (false);
    if (! alwaysRunEveryStage)
    {
#if TISKALON_MIX_AVX2
        const bool wide = useWideVectors && voicekernels::hasWideVectors();
#endif
        for (auto bits = dirtyBuses; bits != 0; bits &= bits - 1)
        {
            const auto p = (size_t) __builtin_ctz (bits);
#if TISKALON_MIX_AVX2
            if (wide)
            {
                zeroPairWide (busLeft[p], busRight[p], busDirtyFrames[p]);
                busDirtyFrames[p] = 0;
                continue;
            }
#endif
            juce::FloatVectorOperations::clear (busLeft[p], busDirtyFrames[p]);
            juce::FloatVectorOperations::clear (busRight[p], busDirtyFrames[p]);
            busDirtyFrames[p] = 0;
        }
        dirtyBuses = 0;
        return;
    }
    for (int p = 0; p < piece::count; ++p)
    {
        const int dirty = alwaysRunEveryStage ? std::max (numFrames, busDirtyFrames[p]) : busDirtyFrames[p];
        if (dirty > 0)
        {
            juce::FloatVectorOperations::clear (busLeft[p], dirty);
            juce::FloatVectorOperations::clear (busRight[p], dirty);
        }
        busDirtyFrames[p] = 0;
    }
    dirtyBuses = 0;
}

void AudioEngine::renderVoices (int numFrames) noexcept
{
    // Voice by voice over the pass: each voice's frames depend only on itself and the
    // block's pitch ratio, and buses accumulate in voice order, so this equals the
    // frame-by-frame order exactly.
    // With the whole pool free and no voice started since the last pass there is nothing
    // to scan.
    if (! voicesMayBeBusy && ! alwaysRunEveryStage)
        return;

    const bool constantSustain = ! alwaysRunEveryStage;
    const VoicePath path { ! alwaysRunEveryStage, useWideVectors && voicekernels::hasWideVectors() };
    int busy = 0;
    unsigned pieces = 0;
    // Only the voices marked busy are visited, in index order as a scan of the pool would be.
    for (size_t word = 0; word < busyMask.size(); ++word)
    {
        for (auto bits = busyMask[word]; bits != 0; bits &= bits - 1)
        {
            const int bit = __builtin_ctzll (bits);
            auto& v = voices[word * 64 + (size_t) bit];
            if (! v.isFree()) // a cut may have freed it since it started
                renderVoice (v, numFrames, constantSustain, path.unitStepCopy, path.wide);

            if (v.isFree())
            {
                busyMask[word] &= ~(std::uint64_t { 1 } << bit);
                continue;
            }
            ++busy;
            pieces |= 1u << slot::pieceOf (v.slot);
        }
    }
    busyVoices = busy;
    voicesMayBeBusy = busy > 0;
    piecesWithVoices = pieces;
}

void AudioEngine::renderVoice (Voice& v, int numFrames, bool constantSustain, bool unitStepCopy, bool wide) noexcept
{
    const VoicePath path { unitStepCopy, wide };
    const auto p = (size_t) slot::pieceOf (v.slot);
    const double r = pitchRatio[p];
    busHasInput[p] = true;

    if (v.sample != nullptr)
    {
        const auto& s = *v.sample;
        const double rate = isUsableRate (s.sampleRate) ? s.sampleRate : sampleRate;
        const double step = r * rate / sampleRate;
        if (s.mono)
            renderVoiceWithSource<true, true> (v, s.left.data(), s.left.data(), s.stereoFrames(), step, rate,
                                               busLeft[p], busRight[p], numFrames, constantSustain, path);
        else
            renderVoiceWithSource<true, false> (v, s.left.data(), s.right.data(), s.stereoFrames(), step, rate,
                                                busLeft[p], busRight[p], numFrames, constantSustain, path);
    }
    else
    {
        const auto& sound = synthetic[(size_t) v.slot];
        renderVoiceWithSource<false, true> (v, sound.data(), sound.data(), (int) sound.size(), r, sampleRate,
                                            busLeft[p], busRight[p], numFrames, constantSustain, path);
    }
}

bool AudioEngine::passIsSilent (int firstFrame, int numFrames, float* const* outputs, int numOutputs) noexcept
{
    // Nothing sounds: no voice played, every strip at rest, the reverb asleep, no song and no
    // click, and the master volume and the limiter settled. Every stage would then turn
    // zeros into zeros and keep its state, so the pass writes zeros and is done.
    if (alwaysRunEveryStage || ! reverbAsleep || ! metronome.isSilentForBlock (songPlaying) || ! player.addsNothing())
        return false;
    if (! (smoothedMaster + (masterTarget - smoothedMaster) * smoothingStep == smoothedMaster))
        return false;
    for (size_t p = 0; p < (size_t) piece::count; ++p)
        if (busHasInput[p] || ! stripIsAtRest (p))
            return false;
    if (! masterStage.passesSilence (mixer.limiterOn, mixer.time.release))
        return false;

    stripSounding.fill (false);
    for (int c = 0; outputs != nullptr && c < numOutputs; ++c)
        if (auto* out = outputs[c])
            std::memset (out + firstFrame, 0, sizeof (float) * (size_t) numFrames);
    return true;
}

void AudioEngine::runChannelStrips (int numFrames) noexcept
{
    // Piece by piece over the pass: a strip's state depends only on its own bus, and the
    // dry mix and send of each frame accumulate in piece order, so this equals the
    // frame-by-frame order exactly. A sleeping strip adds only zeros, so it is left out.
    // processStrips overwrites the dry mix.
    using Vec = juce::FloatVectorOperations;
    // The send holds zeros past the frames the last sending pass wrote: only those are cleared.
    if (sendDirtyFrames > 0)
    {
        Vec::clear (sendLeft, sendDirtyFrames);
        Vec::clear (sendRight, sendDirtyFrames);
        sendDirtyFrames = 0;
    }

    const unsigned sounding = processStrips (strips, busLeftPointers, busRightPointers, numFrames, mixer, &busHasInput,
                                             &stripSounding, dryLeft, dryRight, &stripSettled);
    passHasSend = false;

    for (auto bits = sounding; bits != 0; bits &= bits - 1)
    {
        const auto p = (size_t) __builtin_ctz (bits);
        busDirtyFrames[p] = numFrames;
        dirtyBuses |= 1u << p;

        if (const float send = mixer.strips[p].send; send != 0.0f)
        {
            passHasSend = true;
            sendDirtyFrames = numFrames;
            Vec::addWithMultiply (sendLeft, busLeft[p], send, numFrames);
            Vec::addWithMultiply (sendRight, busRight[p], send, numFrames);
        }
    }
}

void AudioEngine::runReverb (int numFrames) noexcept
{
    // Reverb: the summed sends, frame by frame, give the wet return (the reverb has no
    // dry path). processStereo works sample by sample, so one call per pass is the same.
    using Vec = juce::FloatVectorOperations;
    const auto isSilent = [numFrames] (const float* x)
    { return std::all_of (x, x + numFrames, [] (float v) { return v == 0.0f; }); };
    // Only strips that ran can have sent anything (a sleeping strip's output is zeros).
    const bool silentInput = ! blockHasSend || ! passHasSend || (isSilent (sendLeft) && isSilent (sendRight));

    // A cleared reverb without input returns exact zeros: while it sleeps it is skipped.
    if (! silentInput)
    {
        reverbAsleep = false;
        reverbQuietFrames = 0;
    }
    // Its return is then zeros, which mixFrames adds without reading them.
    wetIsZero = reverbAsleep && ! alwaysRunEveryStage;
    if (wetIsZero)
        return;

    Vec::copy (wetLeft, sendLeft, numFrames);
    Vec::copy (wetRight, sendRight, numFrames);
    reverb.processStereo (wetLeft, wetRight, numFrames);

    if (! silentInput || alwaysRunEveryStage)
        return;

    // Without input the tail dies away, but not to zero: the framework's reverb rounds its
    // states against denormals and keeps a faint residue. Once the return has stayed under
    // reverbFloor (-100 dBFS) for longer than the longest path through the reverb, nothing
    // but that residue is left; clearing it puts the reverb to sleep until the next send.
    const auto peakOf = [numFrames] (const float* x)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (x, numFrames);
        return std::max (-range.getStart(), range.getEnd());
    };
    const float peak = std::max (peakOf (wetLeft), peakOf (wetRight));
    if (peak >= reverbFloor)
    {
        reverbQuietFrames = 0;
        return;
    }

    reverbQuietFrames += numFrames;
    if (reverbQuietFrames >= (int) (reverbQuietSeconds * sampleRate))
    {
        reverb.reset();
        reverbAsleep = true;
        reverbQuietFrames = 0;
    }
}

void AudioEngine::mixFrames (int firstFrame, int numFrames, float* const* outputs, int numOutputs) noexcept
{
    // Stage by stage over the pass; each stage's state depends only on itself, so this is
    // the frame-by-frame order of the mix exactly.
    const bool shortcuts = ! alwaysRunEveryStage;
    const float step = smoothingStep;
    const float target = masterTarget;
    float master = smoothedMaster;

    // With two distinct outputs the mix is built in them, which saves copying it there.
    const bool direct = outputs != nullptr && numOutputs == 2 && outputs[0] != nullptr && outputs[1] != nullptr
                        && outputs[0] != outputs[1];
    float* const outLeft = direct ? outputs[0] + firstFrame : mixLeft;
    float* const outRight = direct ? outputs[1] + firstFrame : mixRight;

    // A sleeping reverb returns zeros, which it did not write: 0 + dry is added as such
    // (it turns a -0 of the dry mix into +0, as the return would).
    const float* const wetL = wetIsZero ? nullptr : wetLeft;
    const float* const wetR = wetIsZero ? nullptr : wetRight;
    const auto wetFrame = [] (const float* wet, int i) noexcept { return wet != nullptr ? wet[i] : 0.0f; };

    // The song and the click come after the drum master volume, which leaves them alone;
    // when neither adds anything the mix's peak is taken while it is made.
    const bool clickSilent = shortcuts && metronome.isSilentForBlock (songPlaying);
    const bool nothingAfter = clickSilent && player.addsNothing();
    bool havePeak = false;
    float mixPeak = 0.0f;

    // Drums: (reverb return + dry mix) x the smoothed drum master volume. Once the smoothing
    // has reached its fixed point the volume is a constant.
    if (shortcuts && master + (target - master) * step == master)
    {
        const __m128 m = _mm_set1_ps (master);
        const __m128 mask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const bool wide = useWideVectors && voicekernels::hasWideVectors();
        // Groups of frames, the return read or taken as zeros; with Measure the mix's peak is
        // taken too: the same largest |x| as MasterStage::processSteadyBlock finds over the
        // mix (every lane's value is a magnitude, never NaN: the order of the maxima does
        // not matter).
        const auto groups = [&] (auto wetIsRead, auto measure) noexcept
        {
            constexpr bool read = decltype (wetIsRead)::value, measured = decltype (measure)::value;
            int i = 0;
            float widePeak = 0.0f;
#if TISKALON_MIX_AVX2
            if (wide)
                i = mixEightFrames<read, measured> (wetL, wetR, dryLeft, dryRight, outLeft, outRight, numFrames,
                                                    master, widePeak);
#endif
            __m128 lanes = _mm_set1_ps (widePeak);
            for (; i + 4 <= numFrames; i += 4)
            {
                const __m128 wl = read ? _mm_load_ps (wetL + i) : _mm_setzero_ps();
                const __m128 wr = read ? _mm_load_ps (wetR + i) : _mm_setzero_ps();
                const __m128 l = _mm_mul_ps (_mm_add_ps (wl, _mm_load_ps (dryLeft + i)), m);
                const __m128 r = _mm_mul_ps (_mm_add_ps (wr, _mm_load_ps (dryRight + i)), m);
                _mm_storeu_ps (outLeft + i, l);
                _mm_storeu_ps (outRight + i, r);
                if constexpr (measured)
                {
                    lanes = _mm_max_ps (_mm_and_ps (l, mask), lanes);
                    lanes = _mm_max_ps (_mm_and_ps (r, mask), lanes);
                }
            }
            if constexpr (measured)
            {
                alignas (16) float v[4];
                _mm_store_ps (v, lanes);
                mixPeak = std::max (std::max (v[0], v[1]), std::max (v[2], v[3]));
            }
            return i;
        };
        using Yes = std::true_type;
        using No = std::false_type;
        int i = wetL != nullptr ? (nothingAfter ? groups (Yes {}, Yes {}) : groups (Yes {}, No {}))
                                : (nothingAfter ? groups (No {}, Yes {}) : groups (No {}, No {}));
        havePeak = nothingAfter;
        for (; i < numFrames; ++i)
        {
            outLeft[i] = (wetFrame (wetL, i) + dryLeft[i]) * master;
            outRight[i] = (wetFrame (wetR, i) + dryRight[i]) * master;
            if (havePeak)
                mixPeak = std::max (mixPeak, std::max (std::abs (outLeft[i]), std::abs (outRight[i])));
        }
    }
    else
    {
        for (int i = 0; i < numFrames; ++i)
        {
            master += (target - master) * step;
            outLeft[i] = (wetFrame (wetL, i) + dryLeft[i]) * master;
            outRight[i] = (wetFrame (wetR, i) + dryRight[i]) * master;
        }
        smoothedMaster = master;
    }

    if (shortcuts)
        player.addBlock (firstFrame, numFrames, outLeft, outRight);
    else
        for (int i = 0; i < numFrames; ++i)
            player.addFrame (firstFrame + i, outLeft[i], outRight[i]);

    if (! clickSilent)
    {
        metronome.setNextFrame (blockStartFrame + firstFrame);
        for (int i = 0; i < numFrames; ++i)
        {
            const float click = metronome.metronomeSample (songPlaying);
            outLeft[i] += click;
            outRight[i] += click;
        }
    }

    // Master stage: limiter, then the clip; a whole pass at once while the limiter's gain
    // holds still.
    const bool limiterOn = mixer.limiterOn;
    const float release = mixer.time.release;
    const bool steady = shortcuts
                        && (havePeak ? masterStage.processSteadyBlock (outLeft, outRight, numFrames, limiterOn, release,
                                                                       mixPeak, blockMixPeak, blockOutputPeak)
                                     : masterStage.processSteadyBlock (outLeft, outRight, numFrames, limiterOn, release,
                                                                       blockMixPeak, blockOutputPeak));
    if (! steady)
    {
        float peak = blockMixPeak;
        float outputPeak = blockOutputPeak;
        for (int i = 0; i < numFrames; ++i)
        {
            peak = std::max (peak, masterStage.process (outLeft[i], outRight[i], limiterOn, release));
            outputPeak = std::max (outputPeak, std::max (std::abs (outLeft[i]), std::abs (outRight[i])));
        }
        blockMixPeak = peak;
        blockOutputPeak = outputPeak;
    }

    if (direct)
        return;
    for (int c = 0; outputs != nullptr && c < numOutputs; ++c)
        if (auto* out = outputs[c])
            std::memcpy (out + firstFrame, (c & 1) != 0 ? mixRight : mixLeft, sizeof (float) * (size_t) numFrames);
}

void AudioEngine::publishBlockStatistics (int numFrames, std::chrono::steady_clock::time_point blockStart) noexcept
{
    // Voices change only at the block's start and while they render, so the count of the
    // last pass is the count at the end of the block (a block without frames has no pass).
    if (numFrames == 0)
        busyVoices = countBusyVoices();
    if (measureLoad)
        stats.endBlock (numFrames, sampleRate, busyVoices, blockMixPeak, blockStart);
    else
        stats.publishLevels (busyVoices, blockMixPeak);

    // The per-piece meters come after the measurement. They all fall by the same factor,
    // which changes only with the block length or the rate.
    if (numFrames != meterFallFrames || ! (sampleRate == meterFallRate))
    {
        meterFallFactor = meterFall (numFrames, sampleRate);
        meterFallFrames = numFrames;
        meterFallRate = sampleRate;
    }
    for (size_t p = 0; p < (size_t) piece::count; ++p)
        strips[p].publishMeter (channels[p].meter, meterFallFactor);
}
