#pragma once

#include <cstdint>

// s x 255 truncated toward zero to a 32-bit int, then its low 8 bits: [0, 1]
// maps to 0..255, and values beyond wrap instead of saturating. A product that
// is NaN or outside the int range gives 0.
inline std::uint8_t ColorChannel(double s) {
    const double product = s * 255.0;
    // Converting such a product to int is undefined, so it is swapped for 0
    // before the cast. A select rather than a branch lets the display pass
    // vectorise.
    const bool representable = product > -2147483649.0 && product < 2147483648.0;
    const double converted = representable ? product : 0.0;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(converted));
}

// Draws buffer 0's interior into the screen's pixel array: U as red, V as blue.
void DrawFields();
