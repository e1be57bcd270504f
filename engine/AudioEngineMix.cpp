// The mix stages of AudioEngine's passes, after the voices: the block's strip set-up, the
// buses, the channel strips, the reverb, the drum mix with the song and the click, the
// master stage and the meters. Audio thread only.

#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void AudioEngine::setUpChannels (int numFrames) noexcept
{
    juce::ignoreUnused (numFrames);

    // Channel strips: target gains and time constants for all, each parameter read once
    // for the block. The rest (pitch ratio, send, compressor values, filter coefficients)
    // only for the strips that will run: a strip without a voice that is at rest sleeps
    // through the block and adds only zeros, whatever its effects (see processStrips).
    prepareMixerBlock (channels, limiter, sampleRate, mixer, false);
    smoothingStep = mixer.time.smooth;
    blockHasSend = false;
    stripsSetUp = 0;
    channelsSetUp = true;
    // Whether each strip's gains have settled is tested once here; processStrips keeps it
    // current as the gains move, for every later test in the block.
    for (size_t p = 0; p < (size_t) piece::count; ++p)
    {
        stripSettled[p] = strips[p].gainsHaveSettled (mixer.strips[p], smoothingStep);
        if (options.runEveryStage || (piecesWithVoices & (1u << p)) != 0 || ! stripIsAtRest (p))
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
    if (! options.runEveryStage)
    {
        for (auto bits = dirtyBuses; bits != 0; bits &= bits - 1)
        {
            const auto p = (size_t) __builtin_ctz (bits);
            kernels->clearPair (busLeft[p], busRight[p], busDirtyFrames[p]);
            busDirtyFrames[p] = 0;
        }
        dirtyBuses = 0;
        return;
    }
    for (size_t p = 0; p < (size_t) piece::count; ++p)
    {
        kernels->clearPair (busLeft[p], busRight[p], std::max (numFrames, busDirtyFrames[p]));
        busDirtyFrames[p] = 0;
    }
    dirtyBuses = 0;
}

bool AudioEngine::passIsSilent (int firstFrame, int numFrames, float* const* outputs, int numOutputs) noexcept
{
    // Nothing sounds: no voice played, every strip at rest, the reverb asleep, no song and no
    // click, and the master volume and the limiter settled. Every stage would then turn
    // zeros into zeros and keep its state, so the pass writes zeros and is done.
    if (options.runEveryStage || ! reverbAsleep || ! metronome.isSilentForBlock (songPlaying) || ! player.addsNothing())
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

    const StripPass pass { busLeftPointers, busRightPointers, numFrames, &busHasInput, dryLeft, dryRight, &stripSettled };
    const unsigned sounding = processStrips (strips, pass, mixer, options);
    for (size_t p = 0; p < (size_t) piece::count; ++p)
        stripSounding[p] = (sounding >> p & 1u) != 0;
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
    wetIsZero = reverbAsleep && ! options.runEveryStage;
    if (wetIsZero)
        return;

    Vec::copy (wetLeft, sendLeft, numFrames);
    Vec::copy (wetRight, sendRight, numFrames);
    reverb.processStereo (wetLeft, wetRight, numFrames);

    if (! silentInput || options.runEveryStage)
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
    const bool shortcuts = ! options.runEveryStage;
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
    const bool wetIsRead = ! wetIsZero;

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
        // The mix's peak, when taken here, is the same largest |x| as
        // MasterStage::processSteadyBlock would find over the mix.
        havePeak = nothingAfter;
        mixPeak = kernels->mixDrums[wetIsRead][havePeak](wetLeft, wetRight, dryLeft, dryRight, outLeft, outRight,
                                                         numFrames, master, 0.0f);
    }
    else
    {
        for (int i = 0; i < numFrames; ++i)
        {
            master += (target - master) * step;
            outLeft[i] = ((wetIsRead ? wetLeft[i] : 0.0f) + dryLeft[i]) * master;
            outRight[i] = ((wetIsRead ? wetRight[i] : 0.0f) + dryRight[i]) * master;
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
