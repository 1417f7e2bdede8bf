#pragma once

#include <SDL.h>

// SDL events as the input tests queue them: only the fields CInput reads are
// set, so a test that passes shows nothing else is looked at.
inline SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}
inline SDL_Event Press(Uint8 button, int x, int y) {
    return Button(SDL_MOUSEBUTTONDOWN, button, x, y);
}
inline SDL_Event Release(Uint8 button, int x, int y) {
    return Button(SDL_MOUSEBUTTONUP, button, x, y);
}
inline SDL_Event Motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.state = SDL_BUTTON_LMASK;  // carried by SDL, never read
    return event;
}
inline SDL_Event OfType(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
}
