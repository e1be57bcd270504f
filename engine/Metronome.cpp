#include "engine/Metronome.h"

#include "engine/EngineEvents.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

void Metronome::requestCountIn (int seconds) noexcept
{
    if (seconds <= 0)
        return;

    countInDone.store (false);
    countInRequest.store (seconds);
}

void Metronome::cancelCountIn() noexcept
{
    countInRequest.store (-1);
    startPending.store (false);
    countInDone.store (false);
}

bool Metronome::isCountingIn() const noexcept
{
    const int request = countInRequest.load();

    if (request < 0) // a cancel that the audio thread has not taken yet
        return false;

    return request > 0 || countInRemaining.load() > 0 || startPending.load();
}

void Metronome::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    clickLength = (int) std::floor (clickSeconds * sampleRate);

    if (clickSamplesLeft > clickLength)
        clickSamplesLeft = clickLength;
}

void Metronome::beginBlock() noexcept
{
    blockMetroOn = metroOn.load (std::memory_order_relaxed);
    blockMetroFollow = metroFollow.load (std::memory_order_relaxed);
    blockAccent = accent.load (std::memory_order_relaxed);
    blockBpm = bpm.load (std::memory_order_relaxed);
    blockBeatsPerBar = beatsPerBar.load (std::memory_order_relaxed);
    blockVolume = metroVolume.load (std::memory_order_relaxed);
    blockBarsOn = clickBarsOn.load (std::memory_order_relaxed);
    // The restart is written before the bars that go with it: once those are seen, so is it.
    blockBarsOff = clickBarsOff.load (std::memory_order_acquire);
    blockBarsRestarts = clickBarsRestarts.load (std::memory_order_acquire);

    // The control guarantees these; a bad value must not divide by zero here.
    if (blockBpm < 1)
        blockBpm = 1;
    if (blockBeatsPerBar < 1)
        blockBeatsPerBar = 1;
}

void Metronome::reportBeat (int indexInBar, std::int64_t frame) noexcept
{
    if (events == nullptr)
        return;
    EngineEvent e;
    e.kind = EngineEvent::Kind::beat;
    e.frame = frame;
    e.beat = indexInBar;
    e.beatsPerBar = blockBeatsPerBar;
    e.bpm = (float) blockBpm;
    e.audible = lastAudible && blockVolume > 0.0f;
    events->push (e);
}

void Metronome::reportCountInStep (int secondsLeft, std::int64_t frame) noexcept
{
    if (events == nullptr)
        return;
    EngineEvent e;
    e.kind = EngineEvent::Kind::countInStep;
    e.frame = frame;
    e.beat = secondsLeft;
    events->push (e);
}

void Metronome::startClick (double frequency) noexcept
{
    clickPhase = 0.0;
    clickFrequency = frequency;
    clickSamplesLeft = clickLength;
}

float Metronome::metronomeSample (bool songPlaying) noexcept
{
    const double fs = sampleRate;
    const std::int64_t frame = nextFrame++; // the engine clock of this frame, for its events
    beatOnThisFrame = false;

    // A plain load first: the exchange is only needed when there is something to take.
    if (countInRequest.load (std::memory_order_relaxed) != 0)
    {
        const int request = countInRequest.exchange (0);

        if (request < 0)
        {
            startPending.store (false);
            countInSamplesLeft = 0.0;
            countInRemaining.store (0);
            countInDone.store (false);
        }
        else if (request > 0)
        {
            countInSamplesLeft = request * fs;
            countInRemaining.store (request);
            countInDone.store (false);
            startClick (countInHz);
            reportCountInStep (request, frame);
        }
    }

    if (countInSamplesLeft > 0.0)
    {
        const double before = countInSamplesLeft;
        const double after = before - 1.0;
        countInSamplesLeft = after;

        const double secondsBefore = std::ceil (before / fs);
        const double secondsAfter = std::ceil ((after > 0.0 ? after : 0.0) / fs);

        if (secondsAfter != secondsBefore)
        {
            countInRemaining.store ((int) secondsAfter);
            reportCountInStep ((int) secondsAfter, frame);

            if (secondsAfter > 0.0)
            {
                startClick (countInHz);
            }
            else
            {
                startPending.store (true);
                countInDone.store (true);
            }
        }
    }

    const bool runFlag = blockMetroFollow ? songPlaying : blockMetroOn;
    const bool countInLeft = countInSamplesLeft > 0.0;

    if (runFlag && ! countInLeft && ! startPending.load (std::memory_order_relaxed))
    {
        if (! running)
        {
            samplesToNextBeat = 0.0;
            beatIndex = 0;
            barCount = -1;
            patternFirstBar = 0;
            running = true;
        }

        if (samplesToNextBeat <= 0.0)
        {
            samplesToNextBeat += fs * 60.0 / blockBpm;
            if (beatIndex == 0)
                ++barCount;
            if (blockBarsRestarts != seenBarsRestarts)
            {
                // Bar 0 is this beat's bar when it is a downbeat, else the next one.
                seenBarsRestarts = blockBarsRestarts;
                patternFirstBar = beatIndex == 0 ? barCount : barCount + 1;
            }
            const int on = blockBarsOn < 1 ? 1 : blockBarsOn;
            const long long patternBar = barCount - patternFirstBar;
            lastAudible = blockBarsOff <= 0 || patternBar < 0 || patternBar % (on + blockBarsOff) < on;
            lastBeat = beatIndex;
            beatOnThisFrame = true;
            if (lastAudible)
                startClick (blockAccent && beatIndex == 0 ? accentHz : beatHz);
            reportBeat (beatIndex, frame);
            beatIndex = (beatIndex + 1) % blockBeatsPerBar;
        }

        samplesToNextBeat -= 1.0;
    }
    else
    {
        if (running && ! countInLeft)
            clickSamplesLeft = 0; // a count-in click keeps sounding

        running = false;
    }

    if (clickSamplesLeft <= 0)
        return 0.0f;

    const int k = clickSamplesLeft;
    const float value = (float) std::sin (clickPhase) * ((float) k / (float) (clickSeconds * fs)) * blockVolume * 0.35f;
    clickPhase += twoPi * clickFrequency / fs;
    clickSamplesLeft = k - 1;
    return value;
}
