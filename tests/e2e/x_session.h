#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// An Xvfb server of the test's own, on a display number it picks itself.
class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& Name() const { return name; }  // e.g. ":3"
    Display* Connection() const { return display; }

  private:
    pid_t pid = -1;
    std::string name;
    Display* display = nullptr;
};

// A child process with its standard output and error captured.
class Process {
  public:
    // Starts `argv[0]` with the extra environment entries ("NAME=value").
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid; }
    void Signal(int signal) const;
    // Waits up to `seconds` for the end; false if it is still running.
    bool Wait(double seconds);
    bool Exited() const { return exited; }
    int ExitCode() const { return status; }  // exit status, or the signal that ended it
    const std::string& Out() const { return out; }
    const std::string& Err() const { return err; }

  private:
    void Drain();

    pid_t pid = -1;
    int outFd = -1, errFd = -1;
    bool done = false, exited = false;
    int status = -1;
    std::string out, err;
};

// The top-level window titled exactly `title`, waited for up to `seconds`
// until it is mapped; 0 if none appears.
Window FindViewableWindow(Display* display, const std::string& title, double seconds);

// Its pixels on the screen as 0xRRGGBB words, row-major.
std::vector<std::uint32_t> Capture(Display* display, Window window, int width, int height);

// Asks the window to close the way a window manager does: a WM_DELETE_WINDOW
// client message.
void RequestClose(Display* display, Window window);
