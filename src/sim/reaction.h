#pragma once

#include "grid.h"

namespace sim {

// Advances the model one explicit step: reads buffer `current`, writes the
// other buffer, and flips `current`. Also leaves the ghost ring of the buffer it
// read refreshed, and `rowSums` and `stencilSums` filled from it.
void StepReaction();

// Fills `rowSums` and `stencilSums` from buffer `current`, whose ghost ring must
// already be refreshed.
void ComputeLaplacian();

// Copies the opposite interior edges of one species' array into its ghost ring.
// Columns go last, over the ghost rows too, so each corner ends up holding the
// diagonally opposite interior corner.
void RefreshGhostRing(double (*x)[GRID_STRIDE]);

}  // namespace sim
