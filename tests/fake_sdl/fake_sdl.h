#pragma once

// A stand-in for the SDL2 library, linked into the facade's tests in place of
// the real one. It records every call with its arguments, can make any checked
// call fail, and serves events and counter readings that a test sets up.

#include <SDL.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace fake_sdl {

// The handles the fake hands out; calls print them by these names.
SDL_Window* Window();
SDL_Renderer* Renderer();
SDL_Texture* Texture();

// Forgets all calls, failures, events and error text; the counter reads 0 and
// the frequency 1000. The size of the last texture created is kept.
void Reset();

// Calls so far, e.g. "SDL_CreateWindow(Velmora,536805376,536805376,400,400,4)".
// Handles print as window/renderer/texture, null pointers as null and other
// pointers as ptr.
const std::vector<std::string>& Calls();
// Only the names of the calls so far, e.g. "SDL_Init".
std::vector<std::string> CallNames();

// Makes the named SDL function fail from now on: a status call returns
// `status`, a handle call returns null. SDL_GetError then returns `error`.
void Fail(const std::string& function, int status, const std::string& error);

// Also writes each call's name, one a line, to this stream as it happens, so
// that a parent process sees what a child did before it exited. Null stops it.
void TraceTo(std::FILE* stream);

// Runs before each call is served, with the SDL function's name; a test can
// look at the program's state there or queue events. Reset removes it.
void OnCall(std::function<void(const std::string& function)> hook);

// The last pixel pointer SDL_UpdateTexture received.
const void* LastUploadedPixels();
// The bytes it uploaded to the whole texture: pitch times the texture's height.
const std::vector<unsigned char>& LastUploadedBytes();

// Events for SDL_PollEvent to hand out, first in first out.
void QueueEvent(const SDL_Event& event);

// Readings for SDL_GetPerformanceCounter and SDL_GetPerformanceFrequency.
void SetCounter(Uint64 ticks);
void SetFrequency(Uint64 ticksPerSecond);

}  // namespace fake_sdl
