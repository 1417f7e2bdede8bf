#pragma once

#include <SDL.h>

#include "color.h"

// The window and what is drawn into it. Until CreateFrameBuffer the screen is
// in renderer mode and draws straight to the renderer; afterwards it is in
// frame-buffer mode: drawing stores into `pixels`, and Present uploads them.
// Nothing here tests its arguments; callers keep coordinates inside the screen.
class CScreen {
  public:
    int width = 0;                     // pixels per row
    int height = 0;                    // rows
    SDL_Window* window = nullptr;      // owned; released by Destroy
    SDL_Renderer* renderer = nullptr;  // owned; released by Destroy
    SDL_Texture* texture = nullptr;    // owned; exists exactly when `pixels` does
    // Row-major, no gap between rows, in the texture's own layout; owned.
    CColor* pixels = nullptr;

    // Starts SDL and opens the window with an accelerated renderer.
    void Create(const char* title, int width, int height);
    // Adds the texture and an all-zero pixel array, and switches to frame-buffer mode.
    void CreateFrameBuffer();
    void Clear(CColor color);
    void Present();
    // Releases everything and shuts SDL down; the screen is not used afterwards.
    void Destroy();

    // The parts of Create, CreateFrameBuffer and Present that a browser which
    // lost the graphics context runs again, in a new one: the renderer, the
    // texture, and the pixels' upload into the texture and onto the renderer.
    void MakeRenderer();
    void MakeTexture();
    void Upload();

    int Index(int x, int y) const { return x + y * width; }
    void SetPixel(int x, int y, CColor color) { pixels[Index(x, y)] = color; }
    CColor GetPixel(int x, int y) const { return pixels[Index(x, y)]; }

    // A one-colour line from (x0, y0) to (x1, y1), both end points drawn, into
    // the pixel array; both end points must lie inside the screen.
    void DrawLine(int x0, int y0, int x1, int y1, CColor color);
};

// The program's one screen.
extern CScreen screen;
