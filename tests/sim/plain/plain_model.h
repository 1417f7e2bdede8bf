#pragma once

#include <cstdint>
#include <memory>

// The model written out once more, as plainly as it reads on paper: its own
// arrays, three separate passes, no fusion and no vector code. The program's
// step must agree with it bit for bit; the benchmarks use it as the baseline.
struct PlainModel {
    static constexpr int N = 402;
    using Grid = double[N][N];

    Grid fields[2][2];  // [buffer][species]
    Grid rowSums[2];
    Grid stencilSums[2];
    int current = 0;
    double feed = 0.055, kill = 0.062, diffU = 1.0, diffV = 0.5;

    // Allocated on the heap: the arrays are about 10 MB.
    static std::unique_ptr<PlainModel> Create();

    void Init();
    void Step();
    void Laplacian();
};

// FNV-1a over the raw bytes of both buffers, for comparing long runs.
std::uint64_t HashFields(const double* fields, std::size_t count);
