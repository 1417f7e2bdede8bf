// velmora-snapshot STEPS OUT.png: what Velmora's window shows after STEPS
// model steps, computed headless with the program's own model and display
// code and written as a PNG. A helper for pictures and checks; the program
// itself reads and writes no files.
//
// velmora-snapshot --find PICTURE.png [LIMIT]: the number of steps from the
// seed after which the model's newest state looks exactly like PICTURE (red
// and blue of every pixel), printed; exit status 1 when none does within
// LIMIT steps (200,000 unless given).
// Tests use it to say which state a window or a page shows.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display.h"
#include "fields.h"
#include "reaction.h"
#include "screen.h"

namespace {

bool WritePng(const char* path, const std::vector<CColor>& pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // CColor's bytes are blue, green, red, alpha: libpng's BGRA.
    image.format = PNG_FORMAT_BGRA;
    const int ok = png_image_write_to_file(&image, path, 0, pixels.data(), 0, nullptr);
    if (!ok) std::fprintf(stderr, "velmora-snapshot: %s: %s\n", path, image.message);
    return ok != 0;
}

bool ReadPng(const char* path, std::vector<CColor>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::fprintf(stderr, "velmora-snapshot: %s: %s\n", path, image.message);
        return false;
    }
    if (image.width != GRID_SIZE || image.height != GRID_SIZE) {
        std::fprintf(stderr, "velmora-snapshot: %s is not %d x %d\n", path, GRID_SIZE, GRID_SIZE);
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(GRID_SIZE * GRID_SIZE);
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

// Whether the newest state, as the display pass colours it, is `picture`.
bool NewestStateIs(const std::vector<CColor>& picture) {
    const auto& u = sim::fields[sim::current][sim::SPECIES_U];
    const auto& v = sim::fields[sim::current][sim::SPECIES_V];
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            const CColor& p = picture[static_cast<std::size_t>(y * GRID_SIZE + x)];
            if (p.r != ColorChannel(u[y + 1][x + 1]) || p.g != 0 ||
                p.b != ColorChannel(v[y + 1][x + 1])) {
                return false;
            }
        }
    }
    return true;
}

int Find(const char* path, long limit) {
    std::vector<CColor> picture;
    if (!ReadPng(path, picture)) return 2;
    sim::InitFields();
    for (long steps = 0; steps <= limit; ++steps) {
        if (NewestStateIs(picture)) {
            std::printf("%ld\n", steps);
            return 0;
        }
        sim::StepReaction();
    }
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--find") {
        return Find(argv[2], argc == 4 ? std::atol(argv[3]) : 200000);
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: velmora-snapshot STEPS OUT.png\n"
                     "       velmora-snapshot --find PICTURE.png [LIMIT]\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long steps = std::strtol(argv[1], &end, 10);
    if (errno != 0 || end == argv[1] || *end != '\0' || steps < 0) {
        std::fprintf(stderr, "velmora-snapshot: STEPS must be a whole number from 0 up\n");
        return 2;
    }

    // A screen in frame-buffer mode without SDL: only its pixel array is used.
    std::vector<CColor> pixels(GRID_SIZE * GRID_SIZE);
    screen.width = screen.height = GRID_SIZE;
    screen.pixels = pixels.data();

    sim::InitFields();
    for (long n = 0; n < steps; ++n) sim::StepReaction();
    // The window always shows buffer 0, which after an odd count still holds
    // the state before the last step; the snapshot shows what the window would.
    DrawFields();
    screen.pixels = nullptr;
    return WritePng(argv[2], pixels, GRID_SIZE, GRID_SIZE) ? 0 : 1;
}
