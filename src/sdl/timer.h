#pragma once

#include <SDL.h>

// A stopwatch on SDL's high-resolution performance counter, read through `sdl`.
class CTimer {
  public:
    // Counter reading of the last Start, in ticks. Zero until the first Start,
    // so an unstarted stopwatch measures from the counter's origin.
    Uint64 start = 0;

    void Start();
    // Milliseconds since the last Start. The frequency is asked for anew on
    // every reading, and used unguarded: SDL never reports it as zero.
    float ElapsedMs() const;
};
