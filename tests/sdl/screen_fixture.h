#pragma once

#include <gtest/gtest.h>

#include "fake_sdl.h"
#include "screen.h"

// A screen of its own on a fresh fake SDL for every test.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { fake_sdl::Reset(); }
    void TearDown() override { delete[] subject.pixels; }

    // A screen in frame-buffer mode, with the calls that got it there forgotten.
    void MakeFrameBuffer(int width, int height) {
        subject.Create("Velmora", width, height);
        subject.CreateFrameBuffer();
        fake_sdl::Reset();
    }

    CScreen subject;
};
