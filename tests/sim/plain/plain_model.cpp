/*
 * Computes the reference run that the program's step is compared with. Init fills both buffers and
 * seeds buffer 0; each Step then wraps the edges of the current buffer, has Laplacian fill the
 * sums, writes the other buffer and flips current. The brackets fix the order of rounding, so
 * regrouping a formula can change the bits.
 */
#include "plain_model.h"

std::unique_ptr<PlainModel> PlainModel::Create() {
    // Value-initialised, so every array starts at zero like the program's globals.
    return std::make_unique<PlainModel>();
}

void PlainModel::Init() {
    for (int b = 0; b < 2; ++b) {
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j) {
                fields[b][0][i][j] = 1.0;
                fields[b][1][i][j] = 0.0;
            }
        }
    }
    for (int i = 196; i <= 205; ++i) {
        for (int j = 196; j <= 205; ++j) fields[0][1][i][j] = 1.0;
    }
}

// Weights the 3x3 block 16 at the centre, 4 at the sides and 1 at the corners by applying 1-4-1
// along rows, then down columns. The first pass includes ghost rows 0 and 401 because the second
// reads the rows above and below.
void PlainModel::Laplacian() {
    for (int s = 0; s < 2; ++s) {
        Grid& x = fields[current][s];
        for (int i = 0; i <= 401; ++i) {
            for (int j = 1; j <= 400; ++j) {
                rowSums[s][i][j] = (4 * x[i][j] + x[i][j - 1]) + x[i][j + 1];
            }
        }
        for (int i = 1; i <= 400; ++i) {
            for (int j = 1; j <= 400; ++j) {
                stencilSums[s][i][j] =
                    (4 * rowSums[s][i][j] + rowSums[s][i - 1][j]) + rowSums[s][i + 1][j];
            }
        }
    }
}

void PlainModel::Step() {
    // The stencil weights add up to 36, and 36 * 0.05 = 1.8, so diffusion cancels out in a uniform
    // field.
    const double selfU = (1 - feed) - diffU * 1.8;
    const double selfV = ((1 - feed) - diffV * 1.8) - kill;

    for (int s = 0; s < 2; ++s) {
        Grid& x = fields[current][s];
        for (int j = 0; j <= 401; ++j) {
            x[401][j] = x[1][j];
            x[0][j] = x[400][j];
        }
        // Must follow the row copy and cover the ghost rows: corner [0][0] takes x[0][400],
        // already copied from x[400][400].
        for (int i = 0; i <= 401; ++i) {
            x[i][401] = x[i][1];
            x[i][0] = x[i][400];
        }
    }

    Laplacian();

    const double scaleU = diffU * 0.05;
    const double scaleV = diffV * 0.05;
    Grid& U = fields[current][0];
    Grid& V = fields[current][1];
    Grid& newU = fields[1 - current][0];
    Grid& newV = fields[1 - current][1];
    for (int i = 1; i <= 400; ++i) {
        for (int j = 1; j <= 400; ++j) {
            const double u = U[i][j];
            const double v = V[i][j];
            const double uvv = (u * v) * v;
            newU[i][j] = ((stencilSums[0][i][j] * scaleU - uvv) + u * selfU) + feed;
            newV[i][j] = (uvv + stencilSums[1][i][j] * scaleV) + v * selfV;
        }
    }
    current = 1 - current;
}

std::uint64_t HashFields(const double* fields, std::size_t count) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(fields);
    for (std::size_t i = 0; i < count * sizeof(double); ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}
