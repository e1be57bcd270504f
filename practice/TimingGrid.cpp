#include "practice/TimingGrid.h"

#include <cmath>

namespace practice
{
const char* subdivisionLabel (Subdivision s) noexcept
{
    switch (s)
    {
        case Subdivision::negras: return "Negras";
        case Subdivision::corcheas: return "Corcheas";
        case Subdivision::tresillos: return "Tresillos";
        case Subdivision::semicorcheas: return "Semicorcheas";
    }
    return "Semicorcheas";
}

std::optional<Subdivision> subdivisionForGrid (int notesPerWhole) noexcept
{
    switch (notesPerWhole)
    {
        case 4: return Subdivision::negras;
        case 8: return Subdivision::corcheas;
        case 12: return Subdivision::tresillos;
        case 16: return Subdivision::semicorcheas;
        default: return std::nullopt;
    }
}

TimingGrid::TimingGrid (double rate) noexcept
{
    setSampleRate (rate);
}

void TimingGrid::setSampleRate (double rate) noexcept
{
    if (rate > 0.0 && std::isfinite (rate))
        sampleRate = rate;
}

void TimingGrid::reset() noexcept
{
    known = false;
    beatCount = 0;
}

bool TimingGrid::addBeat (const GridBeat& beat) noexcept
{
    if (! (beat.bpm > 0.0) || ! std::isfinite (beat.bpm))
        return false;

    if (known)
        ++beatCount;

    last = beat;
    if (last.beatsPerBar < 1)
        last.beatsPerBar = 1;
    last.beat = ((last.beat % last.beatsPerBar) + last.beatsPerBar) % last.beatsPerBar;
    known = true;
    return true;
}

std::optional<GridPlacement> TimingGrid::place (std::int64_t frame) const noexcept
{
    if (! known)
        return std::nullopt;

    const double period = sampleRate * 60.0 / last.bpm;
    const double soundedAt = (double) (frame - last.frame) - compensationMs * 0.001 * sampleRate;
    const double beats = soundedAt / period;

    if (beats > 2.0)
        return std::nullopt;

    const int n = pointsPerBeat (subdivision);
    const double points = beats * n;
    const auto nearest = (std::int64_t) std::llround (points);

    // Floor division, so a point before the last beat belongs to the beat before it.
    std::int64_t beatStep = nearest / n;
    std::int64_t sub = nearest % n;
    if (sub < 0)
    {
        sub += n;
        --beatStep;
    }

    const int bpb = last.beatsPerBar;
    const std::int64_t beatAbs = last.beat + beatStep;
    const auto beatInBar = (int) ((beatAbs % bpb + bpb) % bpb);

    GridPlacement p;
    p.offsetMs = (points - (double) nearest) / n * period / sampleRate * 1000.0;
    p.position = beatInBar * n + (int) sub;
    p.positionsPerBar = bpb * n;
    p.beatNumber = beatCount + beatStep;
    p.barStep = (int) ((beatAbs - beatInBar) / bpb);
    // The click the drummer had in the ear when playing: that of the beat the hit came after.
    p.heard = last.audible;
    return p;
}
} // namespace practice
