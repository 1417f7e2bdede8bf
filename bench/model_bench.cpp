// The model step against its two bounds: the plain scalar step it must beat,
// and the time merely to stream the bytes one step has to touch.
#include <benchmark/benchmark.h>

#include <iterator>
#include <vector>

#include "display.h"
#include "fields.h"
#include "isa.h"
#include "plain_model.h"
#include "reaction.h"
#include "screen.h"

namespace {

// Bytes one step must move under the data model: buffer `current` read (two
// arrays); rowSums, stencilSums and the other buffer written (six).
constexpr std::int64_t STEP_BYTES = 8 * sizeof(Field);

void SetUpModel() {
    sim::current = 0;
    sim::InitFields();
    // A developed pattern, not the mostly uniform seed.
    for (int n = 0; n < 200; ++n) sim::StepReaction();
}

// Runs `body` with the build that the benchmark's argument names selected,
// labelled with its name; skipped where the processor cannot run it.
template <typename Body>
void WithBuild(benchmark::State& state, Body body) {
    const auto isa = static_cast<sim::Isa>(state.range(0));
    if (!sim::IsaSupported(isa)) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    const sim::Isa saved = sim::ActiveIsa();
    sim::SelectIsa(isa);
    body();
    sim::SelectIsa(saved);
    state.SetLabel(sim::IsaName(isa));
}

void BM_StepReaction(benchmark::State& state) {
    WithBuild(state, [&] {
        SetUpModel();
        for (auto _ : state) {
            sim::StepReaction();
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * STEP_BYTES);
    });
}
BENCHMARK(BM_StepReaction)
    ->DenseRange(0, static_cast<int>(std::size(sim::ALL_ISAS)) - 1)
    ->ArgName("isa");

// The program's own choice of build.
void BM_StepReactionActive(benchmark::State& state) {
    SetUpModel();
    for (auto _ : state) {
        sim::StepReaction();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * STEP_BYTES);
    state.SetLabel(sim::IsaName(sim::ActiveIsa()));
}
BENCHMARK(BM_StepReactionActive);

void BM_PlainStep(benchmark::State& state) {
    auto model = PlainModel::Create();
    model->Init();
    for (int n = 0; n < 200; ++n) model->Step();
    for (auto _ : state) {
        model->Step();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * STEP_BYTES);
}
BENCHMARK(BM_PlainStep);

// Two arrays read, six written, once each, in the same row order as the step.
void BM_MemoryFloor(benchmark::State& state) {
    SetUpModel();
    for (auto _ : state) {
        const int next = 1 - sim::current;
        for (int s = 0; s < 2; ++s) {
            const auto& in = sim::fields[sim::current][s];
            auto& rows = sim::rowSums[s];
            auto& sums = sim::stencilSums[s];
            auto& out = sim::fields[next][s];
            for (int i = 0; i < GRID_STRIDE; ++i) {
                for (int j = 0; j < GRID_STRIDE; ++j) {
                    const double x = in[i][j];
                    rows[i][j] = x;
                    sums[i][j] = x;
                    out[i][j] = x;
                }
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * STEP_BYTES);
}
BENCHMARK(BM_MemoryFloor);

void DisplayPass(benchmark::State& state) {
    SetUpModel();
    std::vector<CColor> pixels(GRID_SIZE * GRID_SIZE);
    screen.width = screen.height = GRID_SIZE;
    screen.pixels = pixels.data();
    for (auto _ : state) {
        DrawFields();
        benchmark::ClobberMemory();
    }
    screen.pixels = nullptr;
    state.SetItemsProcessed(state.iterations() * GRID_SIZE * GRID_SIZE);
}

// The program's own choice of build.
void BM_DisplayPass(benchmark::State& state) {
    DisplayPass(state);
}
BENCHMARK(BM_DisplayPass);

// Each build, as the step's: the page's pass is measured against SSE2's.
void BM_DisplayPassIsa(benchmark::State& state) {
    WithBuild(state, [&] { DisplayPass(state); });
}
BENCHMARK(BM_DisplayPassIsa)
    ->DenseRange(0, static_cast<int>(std::size(sim::ALL_ISAS)) - 1)
    ->ArgName("isa");

}  // namespace
