// A whole frame of the program on a real renderer, against the bare cost of
// getting a picture of the same size onto that renderer.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "display.h"
#include "fields.h"
#include "input.h"
#include "reaction.h"
#include "screen.h"

namespace {

// Opens the program's own window once, on the first frame benchmark that runs.
// Needs a display (or SDL_VIDEODRIVER=offscreen); tools/bench.sh provides Xvfb.
bool OpenScreen(benchmark::State& state) {
    static bool open = false;
    if (!open && std::getenv("DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr) {
        state.SkipWithError("no display: run under Xvfb (tools/bench.sh does)");
        return false;
    }
    if (!open) {
        screen.Create("Velmora", GRID_SIZE, GRID_SIZE);
        screen.CreateFrameBuffer();
        screen.Clear(CColor(0, 0, 0, 255));
        open = true;
    }
    sim::current = 0;
    sim::InitFields();
    for (int n = 0; n < 200; ++n) sim::StepReaction();
    return true;
}

void BM_WholeFrame(benchmark::State& state) {
    if (!OpenScreen(state)) return;
    for (auto _ : state) {
        DrawFields();
        screen.Present();
        input.Update();
        sim::StepReaction();
    }
    state.SetItemsProcessed(state.iterations());  // frames
}
BENCHMARK(BM_WholeFrame)->UseRealTime();

void BM_BarePresent(benchmark::State& state) {
    if (!OpenScreen(state)) return;
    DrawFields();  // a fixed picture of the same size
    for (auto _ : state) {
        screen.Present();
        input.Update();  // keeps the window's event queue drained, as the program does
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarePresent)->UseRealTime();

}  // namespace
