// The timed page's own part: the program's page (src/app/main.cpp, unchanged)
// linked with -Wl,--wrap for its model step and its display pass, so that each
// call runs between two readings of the page's clock (performance.now()). The
// totals go to Module.velmoraTimed after every call, where bench/web/fps.cjs
// reads them beside the frames presented (Module.velmoraFrames). It divides
// the totals over a few seconds by the frames in them: an engine that rounds
// its clock to a millisecond still gives a mean per frame good to about
// 0.02 ms, since where each call starts between two ticks is random.
// Only the benchmark's page has this file; the shipped page has none of it.
#include <emscripten.h>

namespace {

// Calls timed so far, and their sums in milliseconds.
double steps = 0, stepMs = 0, displays = 0, displayMs = 0;

// JavaScript, which clang-format would take for C++.
// clang-format off
EM_JS(void, Publish, (double steps, double stepMs, double displays, double displayMs), {
    const timed = Module.velmoraTimed || (Module.velmoraTimed = {});
    timed.steps = steps;
    timed.stepMs = stepMs;
    timed.displays = displays;
    timed.displayMs = displayMs;
});
// clang-format on

// One call of `real` between two readings of the clock, added to `count`
// and `ms`, and the totals published.
void Timed(void (*real)(), double& count, double& ms) {
    const double start = emscripten_get_now();
    real();
    ms += emscripten_get_now() - start;
    ++count;
    Publish(steps, stepMs, displays, displayMs);
}

}  // namespace

// sim::StepReaction() and DrawFields(), by their symbols' names.
extern "C" void __real__ZN3sim12StepReactionEv();
extern "C" void __real__Z10DrawFieldsv();

extern "C" void __wrap__ZN3sim12StepReactionEv() {
    Timed(__real__ZN3sim12StepReactionEv, steps, stepMs);
}

extern "C" void __wrap__Z10DrawFieldsv() {
    Timed(__real__Z10DrawFieldsv, displays, displayMs);
}
