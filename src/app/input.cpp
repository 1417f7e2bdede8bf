#include "input.h"

#include "sdl.h"

CInput input;

namespace {

Uint8 ButtonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return CInput::LEFT_BIT;
        case SDL_BUTTON_RIGHT:
            return CInput::RIGHT_BIT;
        default:
            return 0;
    }
}

}  // namespace

void CInput::Update() {
    pressed = 0;
    released = 0;
    SDL_Event event;
    while (sdl.PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_MOUSEBUTTONDOWN: {
                const Uint8 bit = ButtonBit(event.button.button);
                pressed |= bit;
                buttons |= bit;
                mouseX = event.button.x;
                mouseY = event.button.y;
                break;
            }
            case SDL_MOUSEBUTTONUP: {
                const Uint8 bit = ButtonBit(event.button.button);
                released |= bit;
                buttons &= static_cast<Uint8>(~bit);
                break;
            }
            case SDL_MOUSEMOTION:
                // Once a click has landed in this update, motion queued behind it
                // must not move the click's position.
                if (pressed == 0) {
                    mouseX = event.motion.x;
                    mouseY = event.motion.y;
                }
                break;
            default:
                break;
        }
    }
}

void CInput::Delay(Uint32 ms) {
    sdl.Delay(ms);
}
