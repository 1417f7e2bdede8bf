// The bare page the browser's frame rate is measured against: the program's
// own screen, uploading and presenting one fixed picture per frame, with no
// model and no display pass. Built as a page like the program's (see
// cmake/platform/Emscripten.cmake), whose frames bench/web/fps.cjs counts.
#include "screen.h"

int main(int, char*[]) {
    screen.Create("Velmora", 400, 400);
    screen.CreateFrameBuffer();
    screen.Clear(CColor(255, 0, 0, 255));
    for (;;) screen.Present();
}
