#pragma once

#include <SDL.h>

#include <cstring>

// One pixel. The fields are stored blue, green, red, alpha, so that the record
// read as a little-endian 32-bit word is an SDL_PIXELFORMAT_ARGB8888 value and
// an array of them uploads to the texture with no conversion.
class CColor {
  public:
    Uint8 b;
    Uint8 g;
    Uint8 r;
    Uint8 a;

    // Opaque black.
    CColor() : b(0), g(0), r(0), a(255) {}
    CColor(Uint8 red, Uint8 green, Uint8 blue, Uint8 alpha) : b(blue), g(green), r(red), a(alpha) {}
    // The whole ARGB8888 word at once.
    explicit CColor(Uint32 packed) { std::memcpy(this, &packed, sizeof packed); }
};

static_assert(sizeof(CColor) == 4, "a pixel must be exactly one ARGB8888 word");
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "the field order assumes a little-endian word");
