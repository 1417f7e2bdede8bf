#pragma once

#include "grid.h"

namespace sim {

// Species indices of the second dimension of `fields`, `rowSums` and `stencilSums`.
constexpr int SPECIES_U = 0;
constexpr int SPECIES_V = 1;

// Concentrations [buffer][species][row][column]. StepReaction reads buffer
// `current` and writes the other one; the display always reads buffer 0.
extern Field fields[2][2];
// The buffer holding the present state, 0 or 1. Only StepReaction changes it.
extern int current;
// Horizontal [1 4 1] sums of buffer `current`, [species][row][column]: every
// row, columns 1..400. Written by the Laplacian, read only by it.
extern Field rowSums[2];
// Nine-point sums (weights 16/4/1) of buffer `current`, [species][row][column]:
// rows and columns 1..400. Written by the Laplacian, read by the update.
extern Field stencilSums[2];

// Both buffers uniform at U = 1, V = 0, ghost rings included, then a 10 x 10
// square of V = 1 at the centre of buffer 0. Leaves `current` alone.
void InitFields();

}  // namespace sim
