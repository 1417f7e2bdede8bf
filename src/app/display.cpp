#include "display.h"

#include <cstdint>

#include "fields.h"
#include "isa.h"
#include "screen.h"

// Forced inline so that each build below gets its own copy of the pass, with
// SetPixel and ColorChannel inlined into it.
#if defined(__GNUC__)
#define VELMORA_ALWAYS_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define VELMORA_ALWAYS_INLINE __forceinline
#else
#define VELMORA_ALWAYS_INLINE inline
#endif

// A second build of the pass with AVX2, where the model has one and the
// compiler can build a single function for another instruction set.
#if defined(VELMORA_X86_64_BUILDS) && defined(__GNUC__)
#define VELMORA_DRAW_AVX2 1
#endif

namespace {

VELMORA_ALWAYS_INLINE void DrawPass() {
    constexpr int SHOWN = 0;  // always buffer 0, whichever buffer is current
    const auto& u = sim::fields[SHOWN][sim::SPECIES_U];
    const auto& v = sim::fields[SHOWN][sim::SPECIES_V];
    // A pixel is four bytes, and a compiler must assume that a byte store may
    // change anything, the global screen's array pointer and width included,
    // and reload them for every pixel (Clang does, and then cannot vectorise).
    // The pixels go into the same array through a copy of the screen whose
    // address nothing else knows.
    CScreen view = screen;
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            // Red from U, green 0, blue from V, opaque; assembled as one ARGB
            // word, which keeps the vectorised pass in 32-bit lanes.
            const std::uint32_t red = ColorChannel(u[y + 1][x + 1]);
            const std::uint32_t blue = ColorChannel(v[y + 1][x + 1]);
            view.SetPixel(x, y, CColor(0xFF000000u | red << 16 | blue));
        }
    }
}

void DrawBaseline() {
    DrawPass();
}

#if defined(VELMORA_DRAW_AVX2)
// AVX2's four-wide conversion from double to int makes the pass about a third
// cheaper; AVX-512 gains nothing more on it.
__attribute__((target("avx2"))) void DrawAvx2() {
    DrawPass();
}
#endif

}  // namespace

// Follows the model's choice of instruction set, so that tests and benchmarks
// that select a build select it for the whole frame.
void DrawFields() {
#if defined(VELMORA_DRAW_AVX2)
    if (sim::ActiveIsa() == sim::Isa::Avx2) {
        DrawAvx2();
        return;
    }
#endif
    DrawBaseline();
}
