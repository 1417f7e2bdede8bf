#include "display.h"

#include "fields.h"
#include "screen.h"

void DrawFields() {
    constexpr int SHOWN = 0;  // always buffer 0, whichever buffer is current
    const auto& u = sim::fields[SHOWN][sim::SPECIES_U];
    const auto& v = sim::fields[SHOWN][sim::SPECIES_V];
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            const CColor color(ColorChannel(u[y + 1][x + 1]), 0, ColorChannel(v[y + 1][x + 1]),
                               255);
            screen.SetPixel(x, y, color);
        }
    }
}
