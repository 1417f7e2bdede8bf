/*
 * Defines the model's shared arrays and sets both buffers to the uniform state before seeding one
 * square in buffer 0.
 */
#include "fields.h"

namespace sim {

Field fields[2][2];
int current;
Field rowSums[2];
Field stencilSums[2];

namespace {
// Stored indices are pixel positions plus one, so 196..205 is pixels 195..204.
constexpr int SEED_FIRST = 196;  // first seeded row and column, in stored coordinates
constexpr int SEED_LAST = 205;
}  // namespace

void InitFields() {
    for (auto& buffer : fields) {
        for (int i = 0; i < GRID_STRIDE; ++i) {
            for (int j = 0; j < GRID_STRIDE; ++j) {
                buffer[SPECIES_U][i][j] = 1.0;
                buffer[SPECIES_V][i][j] = 0.0;
            }
        }
    }
    for (int i = SEED_FIRST; i <= SEED_LAST; ++i) {
        for (int j = SEED_FIRST; j <= SEED_LAST; ++j) {
            fields[0][SPECIES_V][i][j] = 1.0;
        }
    }
}

}  // namespace sim
