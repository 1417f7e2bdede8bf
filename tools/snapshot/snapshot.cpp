// velmora-snapshot STEPS OUT.png: what Velmora's window shows after STEPS
// model steps, computed headless with the program's own model and display
// code and written as a PNG. A helper for pictures and checks; the program
// itself reads and writes no files.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-snapshot STEPS OUT.png\n");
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
