#pragma once

namespace sim {

// The instruction sets the model step has a build for, narrowest first.
enum class Isa { Sse2, Avx2, Avx512 };
constexpr Isa ALL_ISAS[] = {Isa::Sse2, Isa::Avx2, Isa::Avx512};

const char* IsaName(Isa isa);
// Whether this processor (and its operating system) can run that build.
bool IsaSupported(Isa isa);
// The build StepReaction uses: the widest supported one unless SelectIsa chose.
Isa ActiveIsa();
// For tests and benchmarks that compare builds; the isa must be supported.
void SelectIsa(Isa isa);

}  // namespace sim
