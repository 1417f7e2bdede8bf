#pragma once

namespace sim {

// Everything one pass over the grid needs. Arrays are [row][column] with rows
// GRID_STRIDE doubles apart.
struct KernelArgs {
    const double* u;  // buffer `current`, species U; ghost ring already refreshed
    const double* v;  // buffer `current`, species V
    double* rowU;     // rowSums of U
    double* rowV;     // rowSums of V
    double* sumU;     // stencilSums of U
    double* sumV;     // stencilSums of V
    double* newU;     // the other buffer's U, or null to compute the sums only
    double* newV;     // the other buffer's V; null exactly when newU is
    double scaleU;    // diffU * 0.05
    double scaleV;    // diffV * 0.05
    double selfU;     // weight of a cell's own U in its new U
    double selfV;     // weight of a cell's own V in its new V
    double feed;
};

using Kernel = void (*)(const KernelArgs&);

// One build of the same source per instruction set; they differ only in vector
// width, and every one of them stores the same bits.
#if defined(VELMORA_X86_64_BUILDS)
void KernelSse2(const KernelArgs& args);
void KernelAvx2(const KernelArgs& args);
#else
void KernelGeneric(const KernelArgs& args);
#endif

// The build that the active instruction set selects (isa.h).
Kernel ActiveKernel();

}  // namespace sim
