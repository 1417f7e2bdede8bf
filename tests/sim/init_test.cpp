/*
 * Scans both whole buffers, ghost cells included, to check where InitFields puts the seed.
 */
#include "model_fixture.h"

namespace {

using InitTest = ModelTest;

TEST_F(InitTest, SeedsOnlyTheCentralSquareOfBufferZero) {
    sim::current = 1;  // InitFields must leave it alone
    sim::InitFields();
    EXPECT_EQ(sim::current, 1);

    int seeded = 0;
    for (int b = 0; b < 2; ++b) {
        for (int i = 0; i < GRID_STRIDE; ++i) {
            for (int j = 0; j < GRID_STRIDE; ++j) {
                // Array indices count the ghost ring, so 196 is interior cell 195; 196 to 205 is
                // ten cells each way, hence the 100 below.
                const bool inSeed = b == 0 && i >= 196 && i <= 205 && j >= 196 && j <= 205;
                ASSERT_EQ(sim::fields[b][sim::SPECIES_U][i][j], 1.0) << b << ' ' << i << ' ' << j;
                ASSERT_EQ(sim::fields[b][sim::SPECIES_V][i][j], inSeed ? 1.0 : 0.0)
                    << b << ' ' << i << ' ' << j;
                seeded += sim::fields[b][sim::SPECIES_V][i][j] == 1.0;
            }
        }
    }
    EXPECT_EQ(seeded, 100);
}

}  // namespace
