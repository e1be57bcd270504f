#pragma once

#include "core/PieceModel.h"

#include <array>

namespace kitviewrepaint
{
/** Cymbals glow longest; a hit older than this no longer changes the picture. */
inline constexpr double longestGlowMs = 320.0;
/** How often a fading highlight is drawn again (a new hit is drawn on the refresh that takes it). */
inline constexpr double fadeStepMs = 30.0;

/** One timer tick's decision whether the kit picture must be repainted. The reference
    view draws scaled images, so it is repainted only while a highlight fades, on the tick
    the last one ends, when new notes arrived, or when the shown pedal value changed; the
    classic view is cheap and repainted on every tick. wasAnimating and lastPedalShown
    carry the previous tick's values and are updated (reference view only). pedal is the
    pedal value the picture shows, -1 when the "Pedal CC4" switch is off. */
bool isDue (bool referenceShown, const std::array<double, piece::count>& lastHitTime, double nowMs, int pedal,
            bool notesTaken, bool& wasAnimating, int& lastPedalShown) noexcept;
} // namespace kitviewrepaint
