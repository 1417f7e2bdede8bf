#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Windows come and go while the program starts (SDL opens and closes a probe
// window), so a request may name one that has just gone. Xlib's default
// handler would end the test process for that; the caller sees a failed
// request instead.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

constexpr char COOKIE_NAME[] = "MIT-MAGIC-COOKIE-1";
constexpr int COOKIE_NAME_LENGTH = sizeof COOKIE_NAME - 1;
constexpr int COOKIE_LENGTH = 16;

// A new file, readable by its owner only, with one random cookie for any
// display (FamilyWild, no address, no display number), as the display is
// known only once the server runs. libXau's layout: the family, then the
// address, the number, the name and the data, each after its length, all
// two bytes big-endian. Xvfb reads the file when a client first connects,
// and lets everyone in if it is gone: it stays until the server has ended.
std::string WriteAuthority(std::string& cookie) {
    std::ifstream random("/dev/urandom", std::ios::binary);
    cookie.resize(COOKIE_LENGTH);
    if (!random.read(&cookie[0], COOKIE_LENGTH)) throw std::runtime_error("/dev/urandom");
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                       "/velmora-xauth-XXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0) throw std::runtime_error("cannot make " + path);
    std::string entry = {'\xff', '\xff', 0, 0, 0, 0, 0, COOKIE_NAME_LENGTH};
    entry += COOKIE_NAME;
    entry += {0, COOKIE_LENGTH};
    entry += cookie;
    const bool written =
        write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    close(fd);
    if (!written) {
        unlink(path.c_str());
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

}  // namespace

Display* OpenDisplay(const std::string& name, const std::string& cookie) {
    XSetAuthorization(const_cast<char*>(COOKIE_NAME), COOKIE_NAME_LENGTH,
                      const_cast<char*>(cookie.data()), static_cast<int>(cookie.size()));
    Display* display = XOpenDisplay(name.c_str());
    // Xlib keeps the cookie for every later connection of the process, to any
    // server, in place of XAUTHORITY's: back to that.
    XSetAuthorization(nullptr, 0, nullptr, 0);
    return display;
}

XServer::XServer() {
    std::string cookie;
    authority = WriteAuthority(cookie);
    try {
        Start(cookie);
    } catch (...) {
        Stop();
        throw;
    }
}

void XServer::Start(const std::string& cookie) {
    // Xvfb writes the display number it chose to this pipe once it listens.
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
               "tcp", "-noreset", "-auth", authority.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    pollfd waiter{ready[0], POLLIN, 0};
    while (poll(&waiter, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name = ":" + number;
    XSetErrorHandler(IgnoreXErrors);
    display = OpenDisplay(name, cookie);
    if (display == nullptr) throw std::runtime_error("cannot connect to " + name);
}

XServer::~XServer() {
    Stop();
}

void XServer::Stop() {
    if (display != nullptr) XCloseDisplay(display);
    display = nullptr;
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
    if (!authority.empty()) unlink(authority.c_str());
    authority.clear();
}

Window FindViewableWindow(Display* display, const std::string& title, double seconds) {
    const auto deadline = Deadline(seconds);
    do {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(display, children[i], &name) && name != nullptr) {
                    if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
                        attributes.map_state == IsViewable) {
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found != 0) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < deadline);
    return 0;
}

std::vector<std::uint32_t> Capture(Display* display, Window window, int width, int height) {
    std::vector<std::uint32_t> pixels;
    // Read from the screen where the window lies, as a user would see it: under
    // valgrind the window's own contents read back black though the screen
    // shows the picture.
    const Window root = DefaultRootWindow(display);
    int left = 0, top = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &left, &top, &child)) return pixels;
    XImage* image = XGetImage(display, root, left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return pixels;
}

void RequestClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

bool XSession::FindWindow(const std::string& name, double seconds) {
    title = name;
    window = FindViewableWindow(server.Connection(), title, seconds);
    return window != 0;
}

bool XSession::Size(int& width, int& height) {
    XWindowAttributes attributes;
    if (window == 0 || !XGetWindowAttributes(server.Connection(), window, &attributes))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

Picture XSession::Capture(int width, int height) {
    // While the renderer is set up, SDL may replace the window with a new one
    // of the same title: the picture is read from whichever is mapped now.
    const Window now = FindViewableWindow(server.Connection(), title, 0);
    if (now != 0) window = now;
    return ::Capture(server.Connection(), window, width, height);
}
