#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "session.h"

// An Xvfb server of the test's own, on a display number it picks itself.
// Only clients with its cookie may connect: without one, Xvfb takes any local
// user's, who could read the pictures a test checks, or type into them.
class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& Name() const { return name; }  // e.g. ":3"
    Display* Connection() const { return display; }
    const std::string& Authority() const { return authority; }  // for XAUTHORITY

  private:
    void Start(const std::string& cookie);
    void Stop();

    pid_t pid = -1;
    std::string name;
    std::string authority;
    Display* display = nullptr;
};

// A connection to display `name` that offers `cookie` (MIT-MAGIC-COOKIE-1),
// or null.
Display* OpenDisplay(const std::string& name, const std::string& cookie);

// The top-level window titled exactly `title`, waited for up to `seconds`
// until it is mapped; 0 if none appears.
Window FindViewableWindow(Display* display, const std::string& title, double seconds);

// Its pixels on the screen as 0xRRGGBB words, row-major.
std::vector<std::uint32_t> Capture(Display* display, Window window, int width, int height);

// Asks the window to close the way a window manager does: a WM_DELETE_WINDOW
// client message.
void RequestClose(Display* display, Window window);

// The program's session on an Xvfb server of its own.
class XSession : public Session {
  public:
    std::vector<std::string> Environment() const override {
        return {"DISPLAY=" + server.Name(), "XAUTHORITY=" + server.Authority()};
    }
    bool FindWindow(const std::string& title, double seconds) override;
    std::string Route() override { return "x11"; }
    bool Size(int& width, int& height) override;
    Picture Capture(int width, int height) override;
    void RequestClose() override { ::RequestClose(server.Connection(), window); }

  private:
    XServer server;
    Window window = 0;
    std::string title;
};
