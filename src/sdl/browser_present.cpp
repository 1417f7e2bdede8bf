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

#include "screen.h"
#include "sdl.h"

namespace {

// JavaScript, which clang-format would take for C++. Returns 1 when the
// WebGL context was lost since the last call, and the browser has given it
// back: every object SDL made in it is gone.
// clang-format off
EM_ASYNC_JS(int, YieldToBrowser, (), {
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
    // What the loop waits for, between a present and the next step, so that
    // it goes on from the very state it showed. Browsers slow timers and
    // animation frames in a hidden tab, but not posted messages: without
    // this the loop would go on at full speed for a picture nobody sees. A
    // phone takes the GPU memory of a background tab back, and a desktop
    // loses it when its driver resets: the browser gives a lost context
    // back only to a page that said it wants it, by cancelling the loss.
    if (!Module.velmoraWait) {
        const wait = { lost: false, remake: false, wake: null };
        const wake = function() {
            const resolve = wait.wake;
            wait.wake = null;
            if (resolve) resolve();
        };
        Module.canvas.addEventListener('webglcontextlost', function(event) {
            event.preventDefault();
            wait.lost = true;
            wait.remake = true;
            wake();
        });
        Module.canvas.addEventListener('webglcontextrestored', function() {
            wait.lost = false;
            wake();
        });
        document.addEventListener('visibilitychange', wake);
        Module.velmoraWait = wait;
    }
    const wait = Module.velmoraWait;
    while (document.visibilityState === 'hidden' || wait.lost) {
        await new Promise(function(resolve) { wait.wake = resolve; });
    }
    const remake = wait.remake;
    wait.remake = false;
    return remake ? 1 : 0;
});

// Emscripten's deleteContext, which SDL_DestroyRenderer reaches, takes every
// handler that SDL's html5 callbacks put on the canvas (the mouse, the touch,
// the wheel) with the lost context, and the new renderer puts none back.
// These keep them across the remake, as they were.
EM_JS(void, KeepCanvasHandlers, (), {
    Module.velmoraHandlers = typeof JSEvents == 'object'
        ? JSEvents.eventHandlers.filter(function(handler) { return handler.target === Module.canvas; })
        : [];
});
EM_JS(void, RestoreCanvasHandlers, (), {
    const handlers = Module.velmoraHandlers || [];
    Module.velmoraHandlers = null;
    handlers.forEach(function(handler) {
        if (JSEvents.eventHandlers.indexOf(handler) < 0) JSEvents.registerOrRemoveHandler(handler);
    });
});
// clang-format on

}  // namespace

extern "C" void __real_SDL_RenderPresent(SDL_Renderer* renderer);

namespace {

// SDL 2 has no way to move a renderer to a restored context: its programs,
// buffers and textures belonged to the lost one. So the screen gets a new
// renderer and texture, made as CScreen made the first ones, and shows the
// picture it showed before the loss once more, not counted as a frame: the
// loop then goes on with the next step, none skipped or repeated. A failure
// here ends the program with its named line, as at start-up.
void RemakeScreen() {
    if (screen.texture != nullptr) sdl.DestroyTexture(screen.texture);
    KeepCanvasHandlers();
    sdl.DestroyRenderer(screen.renderer);
    screen.MakeRenderer();
    RestoreCanvasHandlers();
    if (screen.pixels != nullptr) {
        screen.MakeTexture();
        screen.Upload();
    }
    __real_SDL_RenderPresent(screen.renderer);
}

}  // namespace

extern "C" void __wrap_SDL_RenderPresent(SDL_Renderer* renderer) {
    // Instead of SDL's timer, not as well as it.
    static const bool ownYield = SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
    static_cast<void>(ownYield);
    __real_SDL_RenderPresent(renderer);
    if (YieldToBrowser() != 0) RemakeScreen();
}
