// The page's own work with nothing drawn: the program's model step and display
// pass, frame after frame, yielding to the browser between frames as the
// program does (a posted message, see src/sdl/browser_present.cpp), but with
// no renderer, no WebGL context and no canvas work. The display pass writes
// into an ordinary array instead of the screen's texture. Linked with
// timed_frame.cpp's wrappers, so that its step and display pass are timed as
// the timed page's are, and bench/web/fps.cjs reads the same totals: beside
// the timed page, what the engine's renderer costs the page's own work.
#include <emscripten.h>

#include <vector>

#include "display.h"
#include "fields.h"
#include "reaction.h"
#include "screen.h"

namespace {

// JavaScript, which clang-format would take for C++. Counts the frame as the
// program's yield does, then lets the browser run what it has queued.
// clang-format off
EM_ASYNC_JS(void, YieldWithNothingDrawn, (), {
    Module.velmoraFrames = (Module.velmoraFrames || 0) + 1;
    if (Module.velmoraFrames == 1) Module.velmoraFirstFrame = performance.now();
    if (!Module.velmoraChannel) Module.velmoraChannel = new MessageChannel();
    const channel = Module.velmoraChannel;
    await new Promise(function(resolve) {
        channel.port1.onmessage = function() { resolve(); };
        channel.port2.postMessage(null);
    });
});
// clang-format on

}  // namespace

int main(int, char*[]) {
    // The screen's pixel array as the program's would be, from the same
    // allocator, with no texture behind it.
    std::vector<CColor> pixels(GRID_SIZE * GRID_SIZE);
    screen.width = screen.height = GRID_SIZE;
    screen.pixels = pixels.data();
    sim::InitFields();

    // The program's frame loop, with the yield in place of the present.
    for (;;) {
        DrawFields();
        YieldWithNothingDrawn();
        sim::StepReaction();
    }
}
