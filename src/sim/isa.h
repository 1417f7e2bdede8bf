#pragma once

namespace sim {

// The builds of the model step, narrowest first. x86-64 has two, chosen at run
// time; every other processor has one generic build of the same source.
// No AVX-512 build: the step is bound by loads and stores, and on the machines
// measured the 64-byte vectors, which straddle cache lines on every row, ran
// slower than AVX2.
#if defined(VELMORA_X86_64_BUILDS)
enum class Isa { Sse2, Avx2 };
constexpr Isa ALL_ISAS[] = {Isa::Sse2, Isa::Avx2};
#else
enum class Isa { Generic };
constexpr Isa ALL_ISAS[] = {Isa::Generic};
#endif

const char* IsaName(Isa isa);
// Whether this processor (and its operating system) can run that build.
bool IsaSupported(Isa isa);
// The build StepReaction uses: the widest supported one unless SelectIsa chose.
Isa ActiveIsa();
// For tests and benchmarks that compare builds; the isa must be supported.
void SelectIsa(Isa isa);

}  // namespace sim
