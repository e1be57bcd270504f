#pragma once

#include <array>

/** The pure arithmetic of a voice start: how a velocity becomes a gain and
    which velocity layer it plays. Shared by the engine and its tests. */
namespace velocity
{
/** Curve exponent and hard threshold of every slot without a response of its own. */
inline constexpr double defaultCurveExponent = 1.15;
inline constexpr int defaultHardThreshold = 86;

/** The softest velocity of the medium layer; below it the soft layer plays. */
inline constexpr int firstMediumVelocity = 43;

/** Gain of a velocity: (v / 127) ^ e x 0.988 + 0.012 for v >= 1, 0 below. A non-finite
    exponent reads as the default; the exponent is clamped to 0.75..2.5. */
float gainFor (int velocity, double curveExponent) noexcept;

/** The layer a velocity asks for: soft below 43, hard from the threshold (clamped to
    44..127) on, medium between. The velocity is clamped to 1..127. */
int requestedLayer (int velocity, int hardThreshold) noexcept;

/** The layer to play given which layers have samples: the requested one when it has
    any, else the non-empty layer whose centre is nearest the velocity (ties keep the
    lower layer). -1 when no layer has a sample. */
int chooseLayer (int velocity, int hardThreshold, const std::array<bool, 3>& layerHasSample) noexcept;
} // namespace velocity
