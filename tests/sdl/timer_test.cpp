#include "timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_sdl.h"

namespace {

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { fake_sdl::Reset(); }
};

// Stricter than ==: it tells 0.0 from -0.0, so the zero case accepts positive zero alone.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(TimerTest, RoundsTheTickCountToSinglePrecisionBeforeScaling) {
    struct Case {
        const char* what;
        Uint64 start, now, frequency;
        float expected;
    };
    // In the 2^24 case 16777217 becomes 16777216 as a float; scaling the exact count would give
    // the next float up, about 1677.72168. In the last case 4 - 5 wraps to 2^64 - 1, hence the
    // huge result.
    const Case cases[] = {
        {"no time at all", 77, 77, 10000000, 0.0f},
        {"whole milliseconds", 0, 1500, 1000, 1500.0f},
        {"one second at 10 MHz", 5, 10000005, 10000000, 1000.0f},
        // The count rounds to single precision before it is scaled.
        {"one past 2^24 ticks", 0, 16777217, 10000000, 1677.7215576171875f},
        {"a long count", 1000, 123457789, 10000000, 12345.6796875f},
        {"counter one tick behind the mark", 5, 4, 10000000, 1844674360770560.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTimer timer;
        fake_sdl::SetCounter(c.start);
        timer.Start();
        fake_sdl::SetCounter(c.now);
        fake_sdl::SetFrequency(c.frequency);
        const float elapsed = timer.ElapsedMs();
        EXPECT_TRUE(SameBits(elapsed, c.expected)) << "got " << elapsed;
    }
}

// Frequencies that single precision cannot hold: held as a float, 16,777,217
// becomes 2^24 and 10,000,000,019 becomes 10^10, and the quotient lands on the
// neighbouring float. The expected values are the nearest floats to the exact
// quotients.
TEST_F(TimerTest, DividesByTheFrequencyInDoublePrecision) {
    struct Case {
        const char* what;
        Uint64 ticks, frequency;
        float expected;
    };
    const Case cases[] = {
        // 10^6 / (2^24 + 1) is about 15,999,999.05 x 2^-28, so the result is
        // 15,999,999 x 2^-28; over 2^24 it would be exactly 16,000,000 x 2^-28.
        {"1,000 ticks at 2^24 + 1 Hz", 1000, 16777217, 0x1.e847fep-5f},
        // 1.5 x 10^6 / 10,000,000,019 is 1.49999999715e-4, just below the
        // midpoint 1.49999999849e-4 of the floats 10,307,921 x 2^-36 and
        // 10,307,922 x 2^-36; 1.5e-4 over 10^10 lies above it.
        {"1,500 ticks at 10,000,000,019 Hz", 1500, 10000000019, 0x1.3a92a2p-13f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTimer timer;
        fake_sdl::SetCounter(0);
        timer.Start();
        fake_sdl::SetCounter(c.ticks);
        fake_sdl::SetFrequency(c.frequency);
        const float elapsed = timer.ElapsedMs();
        EXPECT_TRUE(SameBits(elapsed, c.expected)) << "got " << elapsed;
    }
}

TEST_F(TimerTest, ReadsTheCounterThenTheFrequencyEveryTime) {
    CTimer timer;
    timer.Start();
    // Clears the calls logged by Start, leaving those of the two readings.
    fake_sdl::Reset();
    timer.ElapsedMs();
    timer.ElapsedMs();
    EXPECT_EQ(
        fake_sdl::CallNames(),
        (std::vector<std::string>{"SDL_GetPerformanceCounter", "SDL_GetPerformanceFrequency",
                                  "SDL_GetPerformanceCounter", "SDL_GetPerformanceFrequency"}));
}

TEST_F(TimerTest, ReadingsShareTheMarkUntilTheNextStart) {
    fake_sdl::SetFrequency(1000);
    CTimer timer;
    EXPECT_EQ(timer.start, 0u) << "an unstarted stopwatch measures from the counter's origin";
    fake_sdl::SetCounter(100);
    timer.Start();
    fake_sdl::SetCounter(300);
    EXPECT_EQ(timer.ElapsedMs(), 200.0f);
    fake_sdl::SetCounter(500);
    EXPECT_EQ(timer.ElapsedMs(), 400.0f) << "reading must not reset the mark";
    timer.Start();
    fake_sdl::SetCounter(550);
    EXPECT_EQ(timer.ElapsedMs(), 50.0f);
}

}  // namespace
