// Linked into the browser build only, with -Wl,--wrap=SDL_RenderPresent.
//
// A page whose code never returns to the browser freezes, so each frame must
// give control back once. SDL's own present does so through a zero-delay
// timer, but browsers hold timers that chain to at least 4 ms, which would cap
// the unpaced loop at 250 frames a second; and emscripten_set_main_loop would
// pace it to the display's refresh. A posted message is not delayed: the
// browser runs what it has queued (input, painting when a frame is due) and
// the frame loop goes straight on.
#include <SDL.h>
#include <emscripten.h>

namespace {

// JavaScript, which clang-format would take for C++.
// clang-format off
EM_ASYNC_JS(void, YieldToBrowser, (), {
    // Frames presented so far, and when the first was (milliseconds from the
    // start of navigation), for the page's benchmark.
    Module.velmoraFrames = (Module.velmoraFrames || 0) + 1;
    if (Module.velmoraFrames == 1) Module.velmoraFirstFrame = performance.now();
    if (!Module.velmoraChannel) Module.velmoraChannel = new MessageChannel();
    const channel = Module.velmoraChannel;
    await new Promise(function(resolve) {
        channel.port1.onmessage = function() { resolve(); };
        channel.port2.postMessage(null);
    });
    // Browsers slow timers and animation frames in a hidden tab, but not
    // posted messages: without this the loop would go on at full speed for a
    // picture nobody sees. It waits here, between a present and the next
    // step, so that the page goes on from the very state it showed.
    if (document.visibilityState === 'hidden') {
        await new Promise(function(resolve) {
            function shown() {
                if (document.visibilityState === 'hidden') return;
                document.removeEventListener('visibilitychange', shown);
                resolve();
            }
            document.addEventListener('visibilitychange', shown);
        });
    }
});
// clang-format on

}  // namespace

extern "C" void __real_SDL_RenderPresent(SDL_Renderer* renderer);

extern "C" void __wrap_SDL_RenderPresent(SDL_Renderer* renderer) {
    // Instead of SDL's timer, not as well as it.
    static const bool ownYield = SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
    static_cast<void>(ownYield);
    __real_SDL_RenderPresent(renderer);
    YieldToBrowser();
}
