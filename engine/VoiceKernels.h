#pragma once

/** The AVX2 forms of the voices' inner loops, chosen at run time when the processor has
    AVX2 (the SSE2 forms in the engine stay the baseline). Each lane does the IEEE
    operations of one scalar frame in the same order, without fused multiply-adds, so the
    samples are those of the baseline exactly. Audio thread; no allocation, no lock. */
namespace voicekernels
{
/** True when this processor runs the AVX2 kernels (decided once, at program start). */
bool hasWideVectors() noexcept;

/** bus += (src x gain) x level over n frames, left and right; mono takes right from left.
    Only where hasWideVectors(). */
void addScaledWide (float* busLeft, float* busRight, const float* left, const float* right, int n, float gain,
                    float level, bool mono) noexcept;

/** Linear interpolation of a sample over up to n frames whose read positions stay clear of
    the end, eight at a time: frame j reads at position + j x step, accumulated one step at a
    time, and adds ((a + (b - a) frac) x gain) x level into the buses. Returns the frames done
    (a multiple of 8, at most n) and advances position by as many steps. Only where
    hasWideVectors(). */
int interpolateWide (float* busLeft, float* busRight, const float* left, const float* right, bool mono, int length,
                     double& position, double step, int n, float gain, float level) noexcept;
} // namespace voicekernels
