#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture read off the screen: 0xRRGGBB words, row-major.
using Picture = std::vector<std::uint32_t>;

// A desktop session of the test's own that the real program can open its
// window in: what the tests do with that window, whatever the display
// server. Each session finds one top-level window at a time by its title.
class Session {
  public:
    virtual ~Session() = default;

    // The environment entries ("NAME=value") that put a program on this
    // session's display, as its desktop would.
    virtual std::vector<std::string> Environment() const = 0;
    // Waits up to `seconds` for a mapped top-level window titled exactly
    // `title`, and makes it the window the calls below act on.
    virtual bool FindWindow(const std::string& title, double seconds) = 0;
    // How the window reached the display server: "x11" for an X client of
    // an X server, "xwayland" for one through a compositor's XWayland,
    // "wayland" for a native Wayland client.
    virtual std::string Route() = 0;
    // The window's size in pixels; false if it is gone.
    virtual bool Size(int& width, int& height) = 0;
    // The top-left `width` × `height` pixels of the window as the screen
    // shows them; empty if they cannot be read.
    virtual Picture Capture(int width, int height) = 0;
    // Asks the window to close, the way the desktop's close button does.
    virtual void RequestClose() = 0;
};
