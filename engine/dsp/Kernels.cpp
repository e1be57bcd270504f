// Which kernel table this processor runs, decided once before main (see Kernels.h).

#include "engine/dsp/Sse2Kernels.h"

#if TISKALON_DSP_AVX2
namespace dsp::avx2
{
const Kernels& table() noexcept;
}
#endif

namespace dsp
{
namespace
{
bool processorHasAvx2() noexcept
{
#if TISKALON_DSP_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

const Kernels* findAvx2() noexcept
{
#if TISKALON_DSP_AVX2
    if (processorHasAvx2())
        return &avx2::table();
#endif
    return nullptr;
}

const Kernels* findSse2() noexcept
{
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    return &sse2::table();
#else
    return nullptr;
#endif
}

// Decided before main, so that the audio thread never runs a guarded first-time initialisation.
const Kernels* const avx2Table = findAvx2();
const Kernels* const sse2Table = findSse2();
const Kernels& chosen = avx2Table != nullptr ? *avx2Table : sse2Table != nullptr ? *sse2Table : scalarKernels();
} // namespace

const Kernels& kernels() noexcept
{
    return chosen;
}
const Kernels* sse2Kernels() noexcept
{
    return sse2Table;
}
const Kernels* avx2Kernels() noexcept
{
    return avx2Table;
}
} // namespace dsp
