#include "isa.h"

#include "kernel.h"

namespace sim {

namespace {

Isa Widest() {
    // Needed when this runs from a static initialiser, before libgcc has probed the CPU.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return Isa::Avx2;
    return Isa::Sse2;
}

Isa active = Widest();

}  // namespace

const char* IsaName(Isa isa) {
    switch (isa) {
        case Isa::Avx2:
            return "avx2";
        case Isa::Sse2:
            break;
    }
    return "sse2";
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
    switch (active) {
        case Isa::Avx2:
            return KernelAvx2;
        case Isa::Sse2:
            break;
    }
    return KernelSse2;
}

}  // namespace sim
