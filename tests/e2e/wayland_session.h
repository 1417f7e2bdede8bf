#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "session.h"

// A headless sway compositor of the test's own, with its XWayland, in a
// private runtime folder with its own socket; ended, by its pid, with the
// session. Its windows float at the top-left corner at their own size, as a
// desktop shows a window that does not ask to be resized.
class WaylandSession : public Session {
  public:
    // How the program reaches the compositor: natively, with SDL's wayland
    // driver, or with SDL's default driver, which picks the compositor's
    // XWayland as it would on a Wayland desktop.
    enum class Client { Native, XWayland };

    explicit WaylandSession(Client client);
    ~WaylandSession() override;
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    std::vector<std::string> Environment() const override;
    bool FindWindow(const std::string& title, double seconds) override;
    std::string Route() override;
    bool Size(int& width, int& height) override;
    Picture Capture(int width, int height) override;
    void RequestClose() override;

  private:
    // The environment the compositor's own tools (swaymsg, grim) need.
    std::vector<std::string> Tools() const;
    // Reads the window titled `title` from the compositor's tree; false if
    // it is not there or not visible.
    bool Look();
    void AllowRootOnXWayland() const;

    Client client;
    std::string runtime;  // XDG_RUNTIME_DIR, 0700
    std::string socket;   // WAYLAND_DISPLAY
    std::string ipc;      // SWAYSOCK
    std::string display;  // XWayland's DISPLAY
    pid_t pid = -1;

    std::string title;
    long long id = -1;  // the window's container
    std::string shell;
    int left = 0, top = 0, width = 0, height = 0;
};
