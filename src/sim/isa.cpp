#include "isa.h"

#if defined(VELMORA_X86_64_BUILDS) && defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#endif

#include "kernel.h"

namespace sim {

namespace {

#if defined(VELMORA_X86_64_BUILDS)

bool HasAvx2() {
#if defined(__GNUC__)
    // Needed when this runs from a static initialiser, before the runtime has
    // probed the CPU. The probe also asks the OS whether it saves the wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#elif defined(_MSC_VER)
    int regs[4];
    __cpuid(regs, 1);
    const bool osSavesYmm = (regs[2] & (1 << 27)) != 0 && (_xgetbv(0) & 6) == 6;
    __cpuidex(regs, 7, 0);
    return osSavesYmm && (regs[1] & (1 << 5)) != 0;
#else
    return false;
#endif
}

Isa Widest() {
    return HasAvx2() ? Isa::Avx2 : Isa::Sse2;
}

#else

Isa Widest() {
    return Isa::Generic;
}

#endif

Isa active = Widest();

}  // namespace

const char* IsaName(Isa isa) {
    switch (isa) {
#if defined(VELMORA_X86_64_BUILDS)
        case Isa::Avx2:
            return "avx2";
        case Isa::Sse2:
            return "sse2";
#else
        case Isa::Generic:
            return "generic";
#endif
    }
    return "unknown";
}

bool IsaSupported(Isa isa) {
    return static_cast<int>(isa) <= static_cast<int>(Widest());
}

Isa ActiveIsa() {
    return active;
}

void SelectIsa(Isa isa) {
    active = isa;
}

Kernel ActiveKernel() {
#if defined(VELMORA_X86_64_BUILDS)
    return active == Isa::Avx2 ? KernelAvx2 : KernelSse2;
#else
    return KernelGeneric;
#endif
}

}  // namespace sim
