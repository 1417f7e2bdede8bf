/*
 * Drives the stopwatch with a fake SDL counter and frequency, so elapsed times come from chosen
 * tick counts. The fake is reset before each test; a test then sets the counter, calls Start,
 * moves the counter and reads ElapsedMs. The checks cover the arithmetic down to the bit, the SDL
 * calls made and how long a mark lasts.
 */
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
