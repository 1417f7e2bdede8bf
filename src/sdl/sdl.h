#pragma once

#include <SDL.h>

// The program's one door to SDL2: one operation per SDL function it uses. The
// calls that can fail are checked here, on the spot, and a failure ends the
// process with a named line, so no caller ever handles an SDL error.
//
// The facade is compiled once; the program links it against SDL2, and the
// facade tests link the same object against a fake SDL.
class CSDL {
  public:
    void Init(Uint32 flags);
    SDL_Window* CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags);
    void DestroyWindow(SDL_Window* window);
    SDL_Renderer* CreateRenderer(SDL_Window* window, int index, Uint32 flags);
    void DestroyRenderer(SDL_Renderer* renderer);
    void Quit();
    void Delay(Uint32 ms);
    int PollEvent(SDL_Event* event);
    void SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
    void RenderClear(SDL_Renderer* renderer);
    void RenderPresent(SDL_Renderer* renderer);
    SDL_Texture* CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h);
    void UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
    void DestroyTexture(SDL_Texture* texture);
    void RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
                    const SDL_Rect* dst);
    Uint64 GetPerformanceCounter();
    Uint64 GetPerformanceFrequency();

    // Prints "Error in <name> : <SDL's error text>" to standard output and exits
    // with status 1. Releases nothing: the process is going away anyway.
    [[noreturn]] void Fatal(const char* name);
};

// The one facade instance; every SDL call of the program goes through it.
extern CSDL sdl;
