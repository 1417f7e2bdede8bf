// The page's display pass, in place of display.cpp's, in WebAssembly's
// 128-bit SIMD: Clang converts a vector of doubles to ints one lane at a time
// there, which is no faster than the plain loop, so the conversions are
// spelled out. Two doubles convert at a time; four pixels are stored at once.
// The bytes are those of ColorChannel. A product at or above 2^31, or NaN,
// becomes 0 before the conversion; one below the int range saturates to
// INT_MIN, whose low byte is 0 as well, so it needs no test of its own.
#include <wasm_simd128.h>

#include <cstdint>

#include "display.h"
#include "fields.h"
#include "screen.h"

namespace {

// ColorChannel of two doubles, as two int32 lanes (then two zero lanes).
v128_t Channels(const double* s) {
    const v128_t product = wasm_f64x2_mul(wasm_v128_load(s), wasm_f64x2_splat(255.0));
    const v128_t belowLimit = wasm_f64x2_lt(product, wasm_f64x2_splat(2147483648.0));
    return wasm_i32x4_trunc_sat_f64x2_zero(wasm_v128_and(product, belowLimit));
}

// ColorChannel of four doubles, each in the low byte of an int32 lane.
v128_t FourChannels(const double* s) {
    return wasm_v128_and(wasm_i32x4_shuffle(Channels(s), Channels(s + 2), 0, 1, 4, 5),
                         wasm_i32x4_splat(0xFF));
}

}  // namespace

void DrawFields() {
    static_assert(GRID_SIZE % 4 == 0, "rows are drawn four pixels at a time");
    constexpr int SHOWN = 0;  // always buffer 0, whichever buffer is current
    const auto& u = sim::fields[SHOWN][sim::SPECIES_U];
    const auto& v = sim::fields[SHOWN][sim::SPECIES_V];
    // Kept in locals: a store through the global screen's array could, for
    // the compiler, change the global's own pointer and width.
    CColor* const pixels = screen.pixels;
    const int width = screen.width;
    const v128_t opaque = wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000u));
    for (int y = 0; y < GRID_SIZE; ++y) {
        CColor* const row = pixels + y * width;
        for (int x = 0; x < GRID_SIZE; x += 4) {
            const v128_t red = wasm_i32x4_shl(FourChannels(&u[y + 1][x + 1]), 16);
            const v128_t blue = FourChannels(&v[y + 1][x + 1]);
            wasm_v128_store(row + x, wasm_v128_or(opaque, wasm_v128_or(red, blue)));
        }
    }
}
