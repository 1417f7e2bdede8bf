#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "fields.h"
#include "isa.h"
#include "params.h"

// The model is all globals, so every test starts from a freshly seeded state
// with the stock parameters and the widest build of the step.
class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::feed = 0.055;
        sim::kill = 0.062;
        sim::diffU = 1.0;
        sim::diffV = 0.5;
        sim::current = 0;
        std::memset(static_cast<void*>(sim::rowSums), 0, sizeof sim::rowSums);
        std::memset(static_cast<void*>(sim::stencilSums), 0, sizeof sim::stencilSums);
        sim::InitFields();
        savedIsa = sim::ActiveIsa();
    }
    void TearDown() override { sim::SelectIsa(savedIsa); }

    // Buffer b, species s, at interior cell (x, y).
    static double& At(int b, int s, int x, int y) { return sim::fields[b][s][y + 1][x + 1]; }

    // Every cell of both buffers at U = 1, V = 0: the uniform state.
    static void MakeUniform() {
        sim::InitFields();
        for (int i = 196; i <= 205; ++i) {
            for (int j = 196; j <= 205; ++j) sim::fields[0][sim::SPECIES_V][i][j] = 0.0;
        }
    }

  private:
    sim::Isa savedIsa = sim::ALL_ISAS[0];
};
