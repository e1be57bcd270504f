#include "engine/AudioEngine.h"

#include "engine/HiHat.h"
#include "engine/SyntheticSounds.h"
#include "engine/VelocityResponse.h"
#include "engine/VoiceRender.h"
#include "midi/Articulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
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
    for (auto& m : variationModes)
        m.store (-1);
    pitchRatio.fill (1.0);
    metronome.setEventQueue (events.get());
}

AudioEngine::~AudioEngine()
{
    // Whoever attached the engine detaches it first (session/EngineDevice).
    jassert (deviceManager == nullptr);
}

void AudioEngine::setDeviceMidiLearnGeneration (const std::atomic<int>* generation)
{
    deviceMidi.learnGeneration.store (generation, std::memory_order_release);
    // The callback runs under this lock: once it is ours, no block reads the old pointer.
    if (deviceManager != nullptr)
    {
        const juce::ScopedLock sl (deviceManager->getAudioCallbackLock());
    }
}

void AudioEngine::swapSampleBank (SampleBank& newBank)
{
    // Detached, no block can run: the bank and the voices that point into it are ours alone.
    // After the first start, the built-in sounds the new bank needs, at the rate of that
    // start, made before the engine is detached.
    std::array<std::vector<float>, slot::count> sounds;
    if (syntheticRate > 0.0)
        generateSyntheticSounds (newBank, sounds);
    SampleChooser newChooser;
    newChooser.prepare (newBank, variationSeed);

    if (deviceManager != nullptr)
        deviceManager->removeAudioCallback (this);
    freeAllVoices();
    std::swap (bank, newBank);
    std::swap (chooser, newChooser);
    if (syntheticRate > 0.0)
        std::swap (synthetic, sounds);
    for (auto& l : lastLayer)
        l.store (-1);
    hiHatOpenPercent.store (-1);
    if (deviceManager != nullptr)
        deviceManager->addAudioCallback (this);
}

void AudioEngine::prepareToRender (double newSampleRate, int newBlockSize, const EngineOptions& newOptions)
{
    // Offline, blocks come faster than real time: the song waits for its decoder instead of
    // losing audio, so that a render is complete and repeatable.
    player.setWaitForReadAhead (true);
    // Offline the load of a block says nothing about a device: a render times itself as a
    // whole, and the two clock readings of every block would cost more than a quiet block.
    measureLoad = false;
    prepare (newSampleRate, newBlockSize, newOptions);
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
    bool midiCame = false;
    if (auto* midi = cycleMidi.load (std::memory_order_relaxed))
    {
        midiCame = midi->getNumCycleMidiEvents() > 0;
        deviceMidi.takeCycle (*midi, numSamples, sampleRate);
    }
    renderBlock (outputChannelData, numOutputChannels, numSamples);
    // A still interface sleeps until there is something to show.
    if (midiCame || events->pending() > 0)
        uiWake.notify();
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
    {
        player.setWaitForReadAhead (false); // a device's callback never waits
        measureLoad = true;
        prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(), options);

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

void AudioEngine::prepare (double newSampleRate, int newBlockSize, const EngineOptions& newOptions)
{
    options = newOptions;
    kernels = &options.kernelTable();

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
    masterStage.reset (*kernels);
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
    chooser.restart (variationSeed); // the variations start their turns again, as after a kit change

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

    // A hit's zone (e.zone) plays the zone's own sound where the kit has one, else its
    // piece's main sound at the same velocity (startVoice chooses).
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
            startVoice (e.piece, e.velocity, 1.0f, 0.0f, e.zone);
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
        out.zone = e.zone;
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
    const auto plan = hihat::planHit (e.pedal, e.open ? hihat::openNote : e.note, halfOpenHasSample);
    if (plan.choke)
        chokeOpenHiHat (plan.chokeOpenness);
    hiHatOpenPercent.store (plan.openPercent, std::memory_order_relaxed);
    // An edge stroke keeps the openness: each of the closed, half and open slots plays its
    // own edge sound where the kit has one, else that slot's bow sound.
    startVoice (plan.firstSlot, e.velocity, plan.firstWeight, plan.openness, e.zone);
    startVoice (plan.secondSlot, e.velocity, plan.secondWeight, plan.openness, e.zone);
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
    chokeSlots (1u << pieceId);
}

void AudioEngine::chokeSlots (unsigned slotMask, double seconds) noexcept
{
    // The ringing voices of those slots fade to -60 dB over the time (an edge grab on a
    // cymbal, and the kit's choke groups) and are then freed; a faster fade stays.
    const double frames = seconds * sampleRate;
    const float factor = frames > 0.0 ? (float) std::exp (std::log (0.001) / frames) : 0.0f;
    for (auto& v : voices)
        if (v.slot >= 0 && (slotMask & (1u << v.slot)) != 0)
            v.fadeFactor = std::min (v.fadeFactor, factor);
}

SlotResponse AudioEngine::responseForSlot (int soundSlot, int velocityValue) noexcept
{
    // The crash cymbals (slots 0 and 1) take their values from their CymbalResponse,
    // which also records the hit.
    return cymbal::responseForHit (soundSlot, velocityValue, cymbals);
}

void AudioEngine::startVoice (int soundSlot, int velocityValue, float weight, float openness, int zone) noexcept
{
    static_assert (zone::count - 1 == slot::zonesPerSlot, "one bank place per zone other than main");
    if (! (weight > 0.00001f) || soundSlot < 0 || soundSlot >= slot::count)
        return;

    if (const unsigned chokes = bank.chokes[(size_t) soundSlot]; chokes != 0)
        chokeSlots (chokes, bank.chokeSeconds[(size_t) soundSlot] > 0.0f ? (double) bank.chokeSeconds[(size_t) soundSlot]
                                                                         : cymbalChokeSeconds);

    const auto response = responseForSlot (soundSlot, velocityValue);
    if (response.cutEarlier)
        cymbal::cutSlot (voices.data(), numVoices, soundSlot);
    float gain = velocity::gainFor (velocityValue, response.curveExponent);

    const int voicePiece = slot::pieceOf (soundSlot);
    // The zone's sounds take the slot's place in the choice only: the voice, its choke,
    // strip and response stay the slot's.
    const int sounds = bank.soundsFor (soundSlot, zone);
    const auto mode = variation::effectiveMode (variationModes[(size_t) voicePiece].load (std::memory_order_relaxed),
                                                -1, bank.kitVariationMode[(size_t) sounds]);
    const auto choice = chooser.choose (bank, sounds, velocityValue, response.hardThreshold, mode);
    const SampleEntry* sample = choice.sample;
    const int chosenLayer = choice.layer;

    gain *= weight;
    if (sample != nullptr && response.balancing)
        gain *= sample->gain;

    lastLayer[(size_t) slot::pieceOf (soundSlot)].store (sample != nullptr ? chosenLayer : -2);

    const int index = findVoiceFor();
    auto& v = voices[(size_t) index];
    voicesMayBeBusy = true;
    busyMask[(size_t) index / 64] |= std::uint64_t { 1 } << (index % 64);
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
    if (const auto& clock = player.getBlockClock(); clock.changed)
    {
        EngineEvent e;
        e.kind = EngineEvent::Kind::songClock;
        e.frame = blockStartFrame;
        e.songSeconds = clock.songSeconds;
        e.speed = clock.speed;
        events->push (e);
    }
    metronome.beginBlock();
}

void AudioEngine::renderVoices (int numFrames) noexcept
{
    // Voice by voice over the pass: each voice's frames depend only on itself and the
    // block's pitch ratio, and buses accumulate in voice order, so this equals the
    // frame-by-frame order exactly.
    // With the whole pool free and no voice started since the last pass there is nothing
    // to scan.
    if (! voicesMayBeBusy && ! options.runEveryStage)
        return;

    const voicerender::Path path { ! options.runEveryStage, kernels };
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
                renderVoice (v, numFrames, path);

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

void AudioEngine::renderVoice (Voice& v, int numFrames, const voicerender::Path& path) noexcept
{
    const auto p = (size_t) slot::pieceOf (v.slot);
    busHasInput[p] = true;
    voicerender::render (v, synthetic[(size_t) v.slot], pitchRatio[p], sampleRate, busLeft[p], busRight[p], numFrames,
                         path);
}
