// The browser's build of the kernel: kernel.inc's passes over the model's own
// arrays, named as constants. WebAssembly has no base-plus-index address, so
// with the arrays in KernelArgs every one of the kernel's fourteen streams
// costs an add per access; with their addresses known at link time, each
// access carries its array in the instruction and the index is shared.
// Instantiated for either buffer being current, and for the Laplacian alone.
#include "fields.h"
#include "kernel.inc"

namespace sim {
namespace {

template <int CURRENT, bool UPDATE>
struct ModelArrays {
    static constexpr const double* u = &fields[CURRENT][SPECIES_U][0][0];
    static constexpr const double* v = &fields[CURRENT][SPECIES_V][0][0];
    static constexpr double* rowU = &rowSums[SPECIES_U][0][0];
    static constexpr double* rowV = &rowSums[SPECIES_V][0][0];
    static constexpr double* sumU = &stencilSums[SPECIES_U][0][0];
    static constexpr double* sumV = &stencilSums[SPECIES_V][0][0];
    static constexpr double* newU = UPDATE ? &fields[1 - CURRENT][SPECIES_U][0][0] : nullptr;
    static constexpr double* newV = UPDATE ? &fields[1 - CURRENT][SPECIES_V][0][0] : nullptr;
    double scaleU, scaleV, selfU, selfV, feed;
};

template <int CURRENT, bool UPDATE>
void RunOn(const KernelArgs& a) {
    RunKernel(ModelArrays<CURRENT, UPDATE>{a.scaleU, a.scaleV, a.selfU, a.selfV, a.feed});
}

}  // namespace

// The arrays in `a` are always the model's own (reaction.cpp); u says which
// buffer is current, and newU whether to update.
void KernelGeneric(const KernelArgs& a) {
    const bool first = a.u == &fields[0][SPECIES_U][0][0];
    if (a.newU != nullptr) {
        first ? RunOn<0, true>(a) : RunOn<1, true>(a);
    } else {
        first ? RunOn<0, false>(a) : RunOn<1, false>(a);
    }
}

}  // namespace sim
