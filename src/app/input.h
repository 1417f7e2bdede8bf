#pragma once

#include <SDL.h>

// What the user has done, gathered from SDL's event queue once per frame. The
// frame loop reads only the quit flag; the mouse state is kept for any control
// that wants it.
class CInput {
  public:
    // Mouse-button masks: left is bit 0, right is bit 1; no other button has a bit.
    static constexpr Uint8 LEFT_BIT = 1;
    static constexpr Uint8 RIGHT_BIT = 2;

    Uint8 buttons = 0;   // held down now
    Uint8 pressed = 0;   // went down during the most recent Update
    Uint8 released = 0;  // went up during the most recent Update
    Sint32 mouseX = 0;   // window pixels as SDL reports them, not clamped
    Sint32 mouseY = 0;
    bool quit = false;  // latches: nothing clears it

    // Drains every pending event into the record.
    void Update();
    bool QuitRequested() const { return quit; }
    void Delay(Uint32 ms);
};

// The program's one input record.
extern CInput input;
