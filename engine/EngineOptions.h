#pragma once

#include "engine/dsp/Kernels.h"

/** How an engine computes its blocks, given to its prepare. The defaults are what the
    program runs; tests change them to check the shortcuts and the kernel tables against
    their references, which give the same samples. */
struct EngineOptions
{
    /** Runs every stage in every block: every equaliser (even a transparent one), every strip
        (even one at rest without input), the reverb (even asleep), every crash envelope frame
        by frame and every voice frame through the interpolation, and the mix frame by frame:
        the reference the shortcuts are checked against. */
    bool runEveryStage = false;

    /** The kernel table; null takes this processor's (dsp::kernels()). */
    const dsp::Kernels* kernels = nullptr;

    const dsp::Kernels& kernelTable() const noexcept { return kernels != nullptr ? *kernels : dsp::kernels(); }
};
