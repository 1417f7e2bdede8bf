#include "screen.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "sdl.h"

CScreen screen;

namespace {
constexpr int BYTES_PER_PIXEL = sizeof(CColor);
}

void CScreen::Create(const char* title, int w, int h) {
    sdl.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
    width = w;
    height = h;
    window = sdl.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                              SDL_WINDOW_SHOWN);
    MakeRenderer();
}

void CScreen::MakeRenderer() {
    // No vertical sync: the frame loop is meant to run as fast as the machine allows.
    renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
}

void CScreen::MakeTexture() {
    texture = sdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width,
                                height);
}

void CScreen::Upload() {
    sdl.UpdateTexture(texture, nullptr, pixels, width * BYTES_PER_PIXEL);
    sdl.RenderCopy(renderer, texture, nullptr, nullptr);
}

void CScreen::CreateFrameBuffer() {
    MakeTexture();
    // The count is formed in 64 bits, where two ints cannot overflow, and
    // tested against the largest array the address space can hold before it
    // meets size_t, which on a 32-bit target would wrap it to a small array.
    // A count beyond that fails as new[] fails any impossible array size.
    const long long count = static_cast<long long>(width) * height;
    constexpr long long MAX_COUNT = std::numeric_limits<std::ptrdiff_t>::max() / sizeof(CColor);
    if (count < 0 || count > MAX_COUNT) throw std::bad_array_new_length();
    pixels = new CColor[static_cast<std::size_t>(count)];
    std::memset(static_cast<void*>(pixels), 0, static_cast<std::size_t>(count) * sizeof(CColor));
}

void CScreen::Clear(CColor color) {
    if (pixels != nullptr) {
        const long long count = static_cast<long long>(width) * height;
        for (long long i = 0; i < count; ++i) pixels[i] = color;
        return;
    }
    sdl.SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
    sdl.RenderClear(renderer);
}

void CScreen::Present() {
    if (pixels != nullptr) Upload();
    sdl.RenderPresent(renderer);
}

void CScreen::Destroy() {
    if (pixels != nullptr) {
        delete[] pixels;
        sdl.DestroyTexture(texture);
    }
    sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
    sdl.Quit();
}
