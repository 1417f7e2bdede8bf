/*
 * Checks single steps against values worked out by hand from the stencil and the stock parameters.
 * Each fixture test starts with current at 0, so the first step reads buffer 0 and writes buffer
 * 1, and the second does the reverse. The ghost ring test fills an array of its own and needs no
 * model state.
 */
#include <cmath>

#include "model_fixture.h"
#include "reaction.h"

namespace {

using StepTest = ModelTest;

// The first step from the seed, cell by cell. Interior coordinates: the seed
// covers x and y from 195 to 204.
TEST_F(StepTest, FirstStepFromTheSeed) {
    sim::StepReaction();

    struct Case {
        const char* where;
        int x, y;
        double u, v;
    };
    // V becomes uvv + 0.025 * (weighted sum of V) - 0.017 * v, with weights 16, 4 and 1 for
    // centre, sides and corners. In the interior that is 1 + 0.9 - 0.017 = 1.883; at a seed corner
    // the sum is 16 + 4 + 4 + 1 = 25, giving 1 + 0.625 - 0.017 = 1.608. Outside, v is 0 and three
    // seed neighbours give 0.025 * (4 + 1 + 1) = 0.15.
    const Case cases[] = {
        {"seed interior", 200, 200, 0.0, 1.883},
        {"seed corner", 195, 195, 0.0, 1.608},
        {"seed corner, far side", 204, 204, 0.0, 1.608},
        {"seed edge", 195, 200, 0.0, 1.733},
        {"seed edge, bottom", 200, 204, 0.0, 1.733},
        {"outside an edge, three seed neighbours", 194, 200, 1.0, 0.15},
        {"outside an edge, next to a corner", 194, 195, 1.0, 0.125},
        {"diagonally outside a corner", 194, 194, 1.0, 0.025},
        {"diagonally outside the far corner", 205, 205, 1.0, 0.025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_NEAR(At(1, sim::SPECIES_U, c.x, c.y), c.u, 1e-16);
        EXPECT_NEAR(At(1, sim::SPECIES_V, c.x, c.y), c.v, 1e-15);
    }
    // Far from the seed nothing moves, exactly.
    EXPECT_EQ(At(1, sim::SPECIES_U, 10, 10), 1.0);
    EXPECT_EQ(At(1, sim::SPECIES_V, 10, 10), 0.0);
}

// Takes two steps so that each buffer has been written once before both are compared.
TEST_F(StepTest, UniformStateIsAFixedPoint) {
    MakeUniform();
    sim::StepReaction();
    sim::StepReaction();
    for (int b = 0; b < 2; ++b) {
        for (int y = 0; y < GRID_SIZE; ++y) {
            for (int x = 0; x < GRID_SIZE; ++x) {
                ASSERT_EQ(At(b, sim::SPECIES_U, x, y), 1.0) << b << ' ' << x << ' ' << y;
                ASSERT_EQ(At(b, sim::SPECIES_V, x, y), 0.0) << b << ' ' << x << ' ' << y;
            }
        }
    }
}

// A single cell of V at a corner reaches across both edges and the diagonal.
TEST_F(StepTest, GridWrapsAcrossEdgesAndCorners) {
    MakeUniform();
    At(0, sim::SPECIES_V, 0, 0) = 1.0;
    sim::StepReaction();

    struct Case {
        int x, y;
        double v;
    };
    // A side neighbour gets 4 * 0.025 = 0.1 and a diagonal one 0.025; x = 398 is two cells away
    // across the edge and gets nothing.
    const Case cases[] = {
        {399, 0, 0.1}, {0, 399, 0.1}, {399, 399, 0.025}, {1, 0, 0.1}, {1, 1, 0.025}, {398, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_NEAR(At(1, sim::SPECIES_V, c.x, c.y), c.v, 1e-15);
    }
}

TEST_F(StepTest, FlipsTheCurrentBufferAndLeavesBufferZeroUntilTheSecondStep) {
    sim::StepReaction();
    EXPECT_EQ(sim::current, 1);
    EXPECT_EQ(At(0, sim::SPECIES_V, 200, 200), 1.0) << "buffer 0 must still hold the seed";
    EXPECT_NE(At(1, sim::SPECIES_V, 200, 200), 1.0);

    const double afterOne = At(1, sim::SPECIES_V, 200, 200);
    sim::StepReaction();
    EXPECT_EQ(sim::current, 0);
    EXPECT_NE(At(0, sim::SPECIES_V, 200, 200), 1.0);
    EXPECT_EQ(At(1, sim::SPECIES_V, 200, 200), afterOne) << "step 2 must not write buffer 1";
}

// Every ghost cell holds the opposite interior edge; the corners hold the
// diagonally opposite interior corner. Distinct values show any cell copied
// from the wrong place or in the wrong order.
TEST(GhostRingTest, CopiesOppositeEdgesAndCorners) {
    // Static because 402 x 402 doubles take about 1.3 MB, more than some default stacks.
    static double x[GRID_STRIDE][GRID_STRIDE];
    for (int i = 0; i < GRID_STRIDE; ++i) {
        // Columns stay below 1000, so each value names its own row and column: 400007 is row 400,
        // column 7.
        for (int j = 0; j < GRID_STRIDE; ++j) x[i][j] = i * 1000 + j;
    }
    sim::RefreshGhostRing(x);

    struct Case {
        const char* what;
        int row, column;
        double expected;
    };
    const Case cases[] = {
        {"top ghost row", 0, 7, 400 * 1000 + 7},
        {"bottom ghost row", 401, 7, 1 * 1000 + 7},
        {"left ghost column", 9, 0, 9 * 1000 + 400},
        {"right ghost column", 9, 401, 9 * 1000 + 1},
        {"top-left corner", 0, 0, 400 * 1000 + 400},
        {"top-right corner", 0, 401, 400 * 1000 + 1},
        {"bottom-left corner", 401, 0, 1 * 1000 + 400},
        {"bottom-right corner", 401, 401, 1 * 1000 + 1},
        {"interior untouched", 1, 1, 1 * 1000 + 1},
        {"interior untouched", 400, 400, 400 * 1000 + 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(x[c.row][c.column], c.expected);
    }
}

}  // namespace
