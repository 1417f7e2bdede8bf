#include "reaction.h"

#include "fields.h"
#include "kernel.h"
#include "params.h"

namespace sim {

namespace {

// Scale that turns a nine-point sum into the neighbour part of the Laplacian.
constexpr double NEIGHBOUR_SCALE = 0.05;
// 0.05 x 36, the sum's total weight, so that a constant field has Laplacian 0.
constexpr double CENTRE_CORRECTION = 1.8;

KernelArgs LaplacianArgs() {
    KernelArgs args{};
    args.u = &fields[current][SPECIES_U][0][0];
    args.v = &fields[current][SPECIES_V][0][0];
    args.rowU = &rowSums[SPECIES_U][0][0];
    args.rowV = &rowSums[SPECIES_V][0][0];
    args.sumU = &stencilSums[SPECIES_U][0][0];
    args.sumV = &stencilSums[SPECIES_V][0][0];
    return args;
}

}  // namespace

void RefreshGhostRing(double (*x)[GRID_STRIDE]) {
    for (int j = 0; j < GRID_STRIDE; ++j) {
        x[GRID_STRIDE - 1][j] = x[1][j];
        x[0][j] = x[GRID_SIZE][j];
    }
    for (int i = 0; i < GRID_STRIDE; ++i) {
        x[i][GRID_STRIDE - 1] = x[i][1];
        x[i][0] = x[i][GRID_SIZE];
    }
}

void ComputeLaplacian() {
    ActiveKernel()(LaplacianArgs());
}

void StepReaction() {
    const double selfU = (1.0 - feed) - diffU * CENTRE_CORRECTION;
    const double selfV = ((1.0 - feed) - diffV * CENTRE_CORRECTION) - kill;

    RefreshGhostRing(fields[current][SPECIES_U]);
    RefreshGhostRing(fields[current][SPECIES_V]);

    // The Laplacian and the update run fused, row by row; the sums are stored
    // all the same, with exactly the values a separate ComputeLaplacian gives.
    KernelArgs args = LaplacianArgs();
    const int next = 1 - current;
    args.newU = &fields[next][SPECIES_U][0][0];
    args.newV = &fields[next][SPECIES_V][0][0];
    args.scaleU = diffU * NEIGHBOUR_SCALE;
    args.scaleV = diffV * NEIGHBOUR_SCALE;
    args.selfU = selfU;
    args.selfV = selfV;
    args.feed = feed;
    ActiveKernel()(args);

    current = next;
}

}  // namespace sim
