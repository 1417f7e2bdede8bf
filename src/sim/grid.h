#pragma once

// Interior cells per side; the window shows exactly these, one per pixel.
constexpr int GRID_SIZE = 400;
// Stored cells per side: the interior plus a one-cell ghost ring, so that the
// stencil reads its wrapped neighbours without a special case at the border.
constexpr int GRID_STRIDE = GRID_SIZE + 2;

// One species' concentrations, [row][column], row-major.
using Field = double[GRID_STRIDE][GRID_STRIDE];
