// One digest of the fields after 1,000 steps from the seed, written down once:
// every build on every processor and compiler must reach exactly these bytes.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "model_fixture.h"
#include "plain_model.h"
#include "reaction.h"

namespace {

constexpr int STEPS = 1000;
// FNV-1a over the bytes of both buffers of `fields` (little-endian doubles),
// taken from the plain model on x86-64 and from every build since.
constexpr std::uint64_t GOLDEN = 0xafaacc59f19169a9ull;

constexpr std::size_t FIELD_DOUBLES = sizeof sim::fields / sizeof(double);

std::string Hex(std::uint64_t digest) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, digest);
    return text;
}

class GoldenTest : public ModelTest, public ::testing::WithParamInterface<sim::Isa> {};

TEST_P(GoldenTest, EveryBuildReachesTheGoldenDigest) {
    if (!sim::IsaSupported(GetParam())) GTEST_SKIP() << "this processor lacks it";
    sim::SelectIsa(GetParam());
    for (int n = 0; n < STEPS; ++n) sim::StepReaction();
    EXPECT_EQ(Hex(HashFields(&sim::fields[0][0][0][0], FIELD_DOUBLES)), Hex(GOLDEN));
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, GoldenTest, ::testing::ValuesIn(sim::ALL_ISAS),
                         [](const auto& info) { return std::string(sim::IsaName(info.param)); });

// The digest is the plain evaluation's, on this processor too.
TEST(GoldenPlainTest, PlainModelReachesTheGoldenDigest) {
    auto plain = PlainModel::Create();
    plain->Init();
    for (int n = 0; n < STEPS; ++n) plain->Step();
    EXPECT_EQ(Hex(HashFields(&plain->fields[0][0][0][0], FIELD_DOUBLES)), Hex(GOLDEN));
}

}  // namespace
