// The run-time choice of the step's build. A processor that lacks the widest
// build must get a narrower one, or the first step dies on an illegal
// instruction; CTest also runs this program under qemu with an older processor
// model and names the build that must be chosen there.
#include "isa.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>

namespace {

// The name of the build this processor must get, or null when the run does
// not say (then only the probe's own consistency is checked).
const char* ExpectedIsa() {
    return std::getenv("VELMORA_EXPECTED_ISA");
}

TEST(IsaTest, ActiveBuildIsTheWidestThisProcessorRuns) {
    const sim::Isa active = sim::ActiveIsa();
    EXPECT_TRUE(sim::IsaSupported(active)) << sim::IsaName(active);
    for (sim::Isa isa : sim::ALL_ISAS) {
        SCOPED_TRACE(sim::IsaName(isa));
        const bool wider = static_cast<int>(isa) > static_cast<int>(active);
        EXPECT_EQ(sim::IsaSupported(isa), !wider);
    }
    // The narrowest build runs on every processor of the family.
    EXPECT_TRUE(sim::IsaSupported(sim::ALL_ISAS[0]));
    if (const char* expected = ExpectedIsa()) {
        EXPECT_EQ(std::string(sim::IsaName(active)), expected);
    }
}

}  // namespace
