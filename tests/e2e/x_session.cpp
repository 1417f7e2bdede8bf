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

}  // namespace

XServer::XServer() {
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
               "tcp", "-noreset", static_cast<char*>(nullptr));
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
    display = XOpenDisplay(name.c_str());
    if (display == nullptr) throw std::runtime_error("cannot connect to " + name);
}

XServer::~XServer() {
    if (display != nullptr) XCloseDisplay(display);
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    outFd = outPipe[0];
    errFd = errPipe[0];
    fcntl(outFd, F_SETFL, O_NONBLOCK);
    fcntl(errFd, F_SETFL, O_NONBLOCK);
}

Process::~Process() {
    if (!done) {
        kill(pid, SIGKILL);
        Wait(10);
    }
    close(outFd);
    close(errFd);
}

void Process::Signal(int signal) const {
    kill(pid, signal);
}

void Process::Drain() {
    char chunk[4096];
    ssize_t n;
    while ((n = read(outFd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
    while ((n = read(errFd, chunk, sizeof chunk)) > 0) err.append(chunk, static_cast<size_t>(n));
}

bool Process::Wait(double seconds) {
    const auto deadline = Deadline(seconds);
    while (!done) {
        Drain();
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            done = true;
            exited = WIFEXITED(raw);
            status = exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
            Drain();
            break;
        }
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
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
