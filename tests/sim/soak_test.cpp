// A long run: the model stays finite and bit-identical to the plain evaluation
// over 100,000 steps. Labelled `soak`.
#include <gtest/gtest.h>

#include <cmath>

#include "fields.h"
#include "plain_model.h"
#include "reaction.h"

namespace {

constexpr int STEPS = 100000;
constexpr int CHECK_EVERY = 10000;

// Looks at ghost cells too. The digests cannot stand in for this: two runs that held the same NaN
// bits would hash alike.
bool AllFinite() {
    for (const auto& buffer : sim::fields) {
        for (const auto& species : buffer) {
            for (const auto& row : species) {
                for (const double value : row) {
                    if (!std::isfinite(value)) return false;
                }
            }
        }
    }
    return true;
}

TEST(SoakTest, HundredThousandStepsStayFiniteAndMatchThePlainEvaluation) {
    // The parameters are not set here, so the match rests on the program's starting values being
    // those of PlainModel.
    sim::current = 0;
    sim::InitFields();
    auto plain = PlainModel::Create();
    plain->Init();
    constexpr std::size_t count = sizeof sim::fields / sizeof(double);
    for (int n = 1; n <= STEPS; ++n) {
        sim::StepReaction();
        plain->Step();
        // Ten checks, the last at step 100,000 itself, keep down the cost of hashing two arrays of
        // about 5 MB.
        if (n % CHECK_EVERY == 0) {
            SCOPED_TRACE(testing::Message() << "after " << n << " steps");
            ASSERT_TRUE(AllFinite());
            ASSERT_EQ(HashFields(&sim::fields[0][0][0][0], count),
                      HashFields(&plain->fields[0][0][0][0], count));
        }
    }
    EXPECT_EQ(sim::current, plain->current);
}

}  // namespace
