#include "midi/PadConditioner.h"

#include <algorithm>
#include <cmath>

bool PadSettings::operator== (const PadSettings& o) const noexcept
{
    return curve == o.curve && low == o.low && high == o.high && minVelocity == o.minVelocity && maskMs == o.maskMs &&
           maskPercent == o.maskPercent && crosstalkMs == o.crosstalkMs && crosstalkPercent == o.crosstalkPercent &&
           crosstalkFrom == o.crosstalkFrom;
}

void PadConditioning::clamp() noexcept
{
    const auto window = [] (float ms) { return std::isfinite (ms) ? std::clamp (ms, 0.0f, maxWindowMs) : 0.0f; };
    for (auto& p : pads)
    {
        p.curve = std::isfinite (p.curve) ? std::clamp (p.curve, -1.0f, 1.0f) : 0.0f;
        p.low = std::clamp (p.low, 1, 126);
        p.high = std::clamp (p.high, p.low + 1, 127);
        p.minVelocity = std::clamp (p.minVelocity, 1, 127);
        p.maskMs = window (p.maskMs);
        p.maskPercent = std::clamp (p.maskPercent, 0, 100);
        p.crosstalkMs = window (p.crosstalkMs);
        p.crosstalkPercent = std::clamp (p.crosstalkPercent, 0, 100);
        p.crosstalkFrom &= (1u << piece::count) - 1u;
    }
    hiHatGuardMs = window (hiHatGuardMs);
}

bool PadConditioning::isDefault() const noexcept
{
    return *this == PadConditioning {};
}

bool PadConditioning::operator== (const PadConditioning& o) const noexcept
{
    return pads == o.pads && hiHatGuardMs == o.hiHatGuardMs;
}

void PadParameters::publish (const PadConditioning& c) noexcept
{
    for (size_t i = 0; i < pads.size(); ++i)
    {
        const auto& s = c.pads[i];
        auto& p = pads[i];
        p.curve.store (s.curve, std::memory_order_relaxed);
        p.low.store (s.low, std::memory_order_relaxed);
        p.high.store (s.high, std::memory_order_relaxed);
        p.minVelocity.store (s.minVelocity, std::memory_order_relaxed);
        p.maskMs.store (s.maskMs, std::memory_order_relaxed);
        p.maskPercent.store (s.maskPercent, std::memory_order_relaxed);
        p.crosstalkMs.store (s.crosstalkMs, std::memory_order_relaxed);
        p.crosstalkPercent.store (s.crosstalkPercent, std::memory_order_relaxed);
        p.crosstalkFrom.store (s.crosstalkFrom, std::memory_order_relaxed);
    }
    guardMs.store (c.hiHatGuardMs, std::memory_order_relaxed);
}

PadSettings PadParameters::read (PieceId id) const noexcept
{
    PadSettings s;
    if (! piece::isValid (id))
        return s;
    const auto& p = pads[(size_t) id];
    s.curve = p.curve.load (std::memory_order_relaxed);
    s.low = p.low.load (std::memory_order_relaxed);
    s.high = p.high.load (std::memory_order_relaxed);
    s.minVelocity = p.minVelocity.load (std::memory_order_relaxed);
    s.maskMs = p.maskMs.load (std::memory_order_relaxed);
    s.maskPercent = p.maskPercent.load (std::memory_order_relaxed);
    s.crosstalkMs = p.crosstalkMs.load (std::memory_order_relaxed);
    s.crosstalkPercent = p.crosstalkPercent.load (std::memory_order_relaxed);
    s.crosstalkFrom = p.crosstalkFrom.load (std::memory_order_relaxed);
    return s;
}

int PadConditioner::shape (const PadSettings& s, int velocity) noexcept
{
    if (s.curve == 0.0f && s.low <= 1 && s.high >= 127)
        return std::clamp (velocity, 1, 127);
    const int low = std::clamp (s.low, 1, 126);
    const int high = std::clamp (s.high, low + 1, 127);
    const double x = std::clamp ((double) (velocity - low) / (double) (high - low), 0.0, 1.0);
    // Exponent 4 at -1, 1 at 0, 1/4 at +1: the usual "exponential" to "logarithmic" range.
    const double y = std::pow (x, std::pow (4.0, (double) -s.curve));
    return std::clamp ((int) std::lround (1.0 + 126.0 * y), 1, 127);
}

PadConditioner::Result PadConditioner::strike (PieceId id, int velocity, bool openNote, double timeMs) noexcept
{
    Result r;
    r.velocity = std::clamp (velocity, 1, 127);
    if (parameters == nullptr || ! piece::isValid (id))
        return r;

    const auto s = parameters->read (id);
    const auto within = [timeMs] (double then, float windowMs)
    { return windowMs > 0.0f && timeMs - then < windowMs && timeMs >= then; };
    const auto weaker = [velocity] (int first, int percent) { return first > 0 && velocity * 100 < first * percent; };

    if (velocity < s.minVelocity)
        r.verdict = Verdict::belowMinimum;
    else if (within (lastTime[(size_t) id], s.maskMs) && weaker (lastVelocity[(size_t) id], s.maskPercent))
        r.verdict = Verdict::retrigger;
    else
    {
        const float guard = parameters->hiHatGuardMs();
        if (guard > 0.0f && ((id == piece::hihat && openNote && within (lastPedalMove, guard)) ||
                             (id == piece::pedal && within (lastChick, guard))))
            r.verdict = Verdict::hiHatGuard;
    }

    if (r.verdict == Verdict::keep && s.crosstalkFrom != 0 && s.crosstalkMs > 0.0f)
        for (PieceId source = 0; source < piece::count; ++source)
            if (source != id && (s.crosstalkFrom & (1u << source)) != 0 &&
                within (lastTime[(size_t) source], s.crosstalkMs) &&
                weaker (lastVelocity[(size_t) source], s.crosstalkPercent))
            {
                r.verdict = Verdict::crosstalk;
                break;
            }

    if (r.verdict != Verdict::keep)
        return r;

    if (id == piece::pedal)
        lastChick = timeMs;

    // Only kept strikes start a mask: a ghost of a ghost is measured against the real stroke.
    lastTime[(size_t) id] = timeMs;
    lastVelocity[(size_t) id] = velocity;
    r.velocity = shape (s, velocity);
    return r;
}

void PadConditioner::pedalMoved (double timeMs) noexcept
{
    lastPedalMove = timeMs;
}

const char* PadConditioner::reasonText (Verdict v) noexcept
{
    switch (v)
    {
    case Verdict::keep:
        break;
    case Verdict::belowMinimum:
        return "descartado: bajo el minimo";
    case Verdict::retrigger:
        return "descartado: redisparo";
    case Verdict::crosstalk:
        return "descartado: diafonia";
    case Verdict::hiHatGuard:
        return "descartado: guarda de hi-hat";
    }
    return "";
}
