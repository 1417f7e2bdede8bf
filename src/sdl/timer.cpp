#include "timer.h"

#include "sdl.h"

void CTimer::Start() {
    start = sdl.GetPerformanceCounter();
}

float CTimer::ElapsedMs() const {
    // Unsigned arithmetic: a reading behind the mark is a huge count, never a negative one.
    const Uint64 ticks = sdl.GetPerformanceCounter() - start;
    // The count is rounded to single precision first; the product by 1000 is then
    // exact in double, so the division is the only other rounding before the last.
    const double scaled = static_cast<double>(static_cast<float>(ticks)) * double{1000.0f};
    return static_cast<float>(scaled / static_cast<double>(sdl.GetPerformanceFrequency()));
}
