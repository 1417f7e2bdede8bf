#include <cstring>

#include "model_fixture.h"
#include "plain_model.h"
#include "reaction.h"

namespace {

// Long enough for any difference in rounding to grow into the visible digits.
constexpr int STEPS = 1000;

void ExpectSameBits(const PlainModel& plain) {
    EXPECT_EQ(sim::current, plain.current);
    EXPECT_EQ(std::memcmp(sim::fields, plain.fields, sizeof sim::fields), 0) << "fields differ";
    EXPECT_EQ(std::memcmp(sim::rowSums, plain.rowSums, sizeof sim::rowSums), 0) << "rowSums differ";
    EXPECT_EQ(std::memcmp(sim::stencilSums, plain.stencilSums, sizeof sim::stencilSums), 0)
        << "stencilSums differ";
}

// The plain evaluation after STEPS steps, computed once for every build.
const PlainModel& PlainAfterSteps() {
    static const std::unique_ptr<PlainModel> plain = [] {
        auto model = PlainModel::Create();
        model->Init();
        for (int n = 0; n < STEPS; ++n) model->Step();
        return model;
    }();
    return *plain;
}

class PlainMatchTest : public ModelTest, public ::testing::WithParamInterface<sim::Isa> {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        if (!sim::IsaSupported(GetParam())) GTEST_SKIP() << "this processor lacks it";
        sim::SelectIsa(GetParam());
    }
};

TEST_P(PlainMatchTest, StepMatchesThePlainEvaluationBitForBit) {
    for (int n = 0; n < STEPS; ++n) sim::StepReaction();
    ExpectSameBits(PlainAfterSteps());
}

// The sums alone, from a state that the seed has already spread through.
TEST_P(PlainMatchTest, LaplacianMatchesThePlainEvaluation) {
    auto plain = PlainModel::Create();
    plain->Init();
    for (int n = 0; n < 51; ++n) {
        plain->Step();
        sim::StepReaction();
    }
    std::memset(static_cast<void*>(sim::stencilSums), 0, sizeof sim::stencilSums);
    std::memset(static_cast<void*>(sim::rowSums), 0, sizeof sim::rowSums);
    // The Laplacian reads the ghost ring, which only a step refreshes.
    for (int s = 0; s < 2; ++s) {
        sim::RefreshGhostRing(sim::fields[sim::current][s]);
        sim::RefreshGhostRing(plain->fields[plain->current][s]);
    }
    sim::ComputeLaplacian();
    plain->Laplacian();
    EXPECT_EQ(std::memcmp(sim::stencilSums, plain->stencilSums, sizeof sim::stencilSums), 0);
    EXPECT_EQ(std::memcmp(sim::rowSums, plain->rowSums, sizeof sim::rowSums), 0);
}

// Parameters are read afresh every step, not fixed at the first one.
TEST_P(PlainMatchTest, FollowsParametersChangedBetweenSteps) {
    auto plain = PlainModel::Create();
    plain->Init();
    const double settings[][4] = {
        {0.03, 0.06, 0.9, 0.4}, {0.055, 0.062, 1.0, 0.5}, {0.1, 0.05, 0.7, 0.3}};
    for (const auto& p : settings) {
        sim::feed = plain->feed = p[0];
        sim::kill = plain->kill = p[1];
        sim::diffU = plain->diffU = p[2];
        sim::diffV = plain->diffV = p[3];
        for (int n = 0; n < 20; ++n) {
            plain->Step();
            sim::StepReaction();
        }
    }
    ExpectSameBits(*plain);
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, PlainMatchTest, ::testing::ValuesIn(sim::ALL_ISAS),
                         [](const auto& info) { return std::string(sim::IsaName(info.param)); });

}  // namespace
