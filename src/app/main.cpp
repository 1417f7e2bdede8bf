#include "display.h"
#include "fields.h"
#include "input.h"
#include "reaction.h"
#include "screen.h"

int main(int, char*[]) {
    // Start-up.
    screen.Create("Velmora", GRID_SIZE, GRID_SIZE);
    screen.CreateFrameBuffer();
    screen.Clear(CColor(0, 0, 0, 255));
    sim::InitFields();

    // Frame loop: unpaced, one model step per frame.
    while (!input.QuitRequested()) {
        DrawFields();
        screen.Present();
        input.Update();
        sim::StepReaction();
    }

    // Shutdown.
    screen.Destroy();
    return 0;
}
