/*
 * Runs a headless sway in a temporary folder of its own, which is also its runtime directory, and
 * drives it through command-line tools. The constructor writes the config, forks the compositor
 * and returns only once both sockets and the XWayland display name are there and a version query
 * succeeds. FindWindow stores the title; Look then reads the window tree afresh and updates the
 * id, shell and geometry that the other calls work from, so FindWindow has to come first. The
 * destructor ends sway before it deletes the folder.
 */
#include "wayland_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "process.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// sway refuses to run as root, and XWayland takes X clients only from the
// compositor's user: as root, the compositor runs as nobody.
constexpr uid_t COMPOSITOR_ID = 65534;

bool Root() {
    return geteuid() == 0;
}

// In a child process: drops to the compositor's user when the test runs as
// root; false if that fails.
bool BecomeCompositorUser() {
    if (!Root()) return true;
    // The user comes last: once root is given up, the process may no longer change its groups.
    // Setting the real, effective and saved ids together leaves no way back to root.
    return setgroups(0, nullptr) == 0 &&
           setresgid(COMPOSITOR_ID, COMPOSITOR_ID, COMPOSITOR_ID) == 0 &&
           setresuid(COMPOSITOR_ID, COMPOSITOR_ID, COMPOSITOR_ID) == 0;
}

// The name of the entry of `folder` that `wanted` picks, or "".
template <typename Wanted>
std::string Entry(const std::string& folder, Wanted wanted) {
    std::error_code error;
    // With the error code, a folder that cannot be read gives an empty loop and so "", not an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (wanted(name)) return name;
    }
    return "";
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// Every window of the tree, floating ones included.
void Windows(const nlohmann::json& node, std::vector<const nlohmann::json*>& found) {
    // The pointers lead into the caller's tree, which must outlive the list.
    if (node.contains("shell")) found.push_back(&node);
    for (const char* key : {"nodes", "floating_nodes"}) {
        if (node.contains(key)) {
            for (const auto& child : node[key]) Windows(child, found);
        }
    }
}

}  // namespace

WaylandSession::WaylandSession(Client c) : client(c) {
    char folder[] = "/tmp/velmora-wayland-XXXXXX";
    if (mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp");
    runtime = folder;
    const std::string config = runtime + "/config";
    {
        // The inner block closes the stream, so the config is fully on disk before sway is forked
        // to read it.
        std::ofstream out(config);
        out << "for_window [title=\".*\"] floating enable, border none, move position 0 0\n"
            << "xwayland enable\n"
            // The XWayland display's name, for the test; written whole, then moved.
            << "exec sh -c 'echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/display.new\" && "
               "mv \"$XDG_RUNTIME_DIR/display.new\" \"$XDG_RUNTIME_DIR/display\"'\n";
    }
    // mkdtemp makes the folder for its owner alone, so it must change hands before the fork: the
    // compositor, no longer root, has to read the config and create its log and sockets there.
    if (Root() && (chown(runtime.c_str(), COMPOSITOR_ID, COMPOSITOR_ID) != 0 ||
                   chown(config.c_str(), COMPOSITOR_ID, COMPOSITOR_ID) != 0)) {
        throw std::runtime_error("cannot give " + runtime + " to the compositor's user");
    }
    const std::string log = runtime + "/sway.log";
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!BecomeCompositorUser()) _exit(126);
        // Opened after the change of user, so that the log is created as the compositor's user in
        // that user's folder.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        clearenv();
        setenv("PATH", "/usr/bin:/bin", 1);
        setenv("HOME", runtime.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // No screen, no GPU and no input devices: the headless backend,
        // drawn in software.
        setenv("WLR_BACKENDS", "headless", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        execl(VELMORA_SWAY, "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool ready = false;
    while (!ready && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The socket, not its .lock file.
        socket = Entry(runtime, [](const std::string& name) {
            return StartsWith(name, "wayland-") && name.find('.') == std::string::npos;
        });
        ipc = Entry(runtime, [](const std::string& name) { return StartsWith(name, "sway-ipc."); });
        // Tools needs both names, so the query waits for them. Each round looks up ipc again as a
        // bare file name, and only a complete round turns it into the full path that SWAYSOCK
        // takes.
        if (socket.empty() || ipc.empty() || !fs::exists(runtime + "/display")) continue;
        ipc = runtime + "/" + ipc;
        // A socket file may exist before sway answers on it; only a successful reply sets ready
        // and ends the loop.
        RunTool({VELMORA_SWAYMSG, "-t", "get_version"}, Tools(), &ready);
    }
    if (!ready) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        throw std::runtime_error("sway did not start:\n" + text.str());
    }
    std::ifstream(runtime + "/display") >> display;
    if (client == Client::XWayland) AllowRootOnXWayland();
}

WaylandSession::~WaylandSession() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // waitpid gives 0 while sway still runs. After 10 s of that, SIGKILL follows, and the
        // blocking waitpid collects the process.
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::error_code error;
    // The error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(runtime, error);
}

// XWayland lets in the compositor's user only; a test run as root asks it,
// as that user, to let root in as well (xhost +si:localuser:root).
void WaylandSession::AllowRootOnXWayland() const {
    if (!Root()) return;
    // A change of user would hold for the whole test process, so a child does it and reports back
    // through its exit status.
    const pid_t helper = fork();
    if (helper == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!BecomeCompositorUser()) _exit(126);
        // XWayland starts on the first connection.
        Display* x = nullptr;
        // 200 tries with 50 ms between them give XWayland about 10 s to come up.
        for (int tries = 0; x == nullptr && tries < 200; ++tries) {
            x = XOpenDisplay(display.c_str());
            if (x == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (x == nullptr) _exit(1);
        char type[] = "localuser";
        char user[] = "root";
        // The lengths leave out the terminating zero: 9 for "localuser" and 4 for "root".
        XServerInterpretedAddress address{sizeof type - 1, sizeof user - 1, type, user};
        XHostAddress host{FamilyServerInterpreted, sizeof address,
                          reinterpret_cast<char*>(&address)};
        XAddHost(x, &host);
        // XAddHost only queues the request; XSync sends it and waits until the server has handled
        // it. A refusal reaches Xlib's default error handler, which exits with a failure status
        // that the parent sees.
        XSync(x, False);
        XCloseDisplay(x);
        _exit(0);
    }
    int status = 0;
    waitpid(helper, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("cannot let root in on XWayland " + display);
    }
}

std::vector<std::string> WaylandSession::Tools() const {
    return {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=" + socket, "SWAYSOCK=" + ipc};
}

std::vector<std::string> WaylandSession::Environment() const {
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=" + socket};
    if (client == Client::Native) {
        env.push_back("SDL_VIDEODRIVER=wayland");
        env.push_back("DISPLAY=");
    } else {
        // A Wayland desktop sets both; SDL tries its x11 driver first.
        env.push_back("DISPLAY=" + display);
    }
    return env;
}

// Takes the first visible window with the stored title. The fields change only on a match, so
// after a failed look they still describe the window as last seen.
bool WaylandSession::Look() {
    bool ok = false;
    const std::string tree = RunTool({VELMORA_SWAYMSG, "-r", "-t", "get_tree"}, Tools(), &ok);
    if (!ok) return false;
    // With exceptions turned off, text that is not JSON gives a discarded value, which counts as a
    // failed look.
    const nlohmann::json root = nlohmann::json::parse(tree, nullptr, false);
    if (root.is_discarded()) return false;
    std::vector<const nlohmann::json*> windows;
    Windows(root, windows);
    for (const nlohmann::json* window : windows) {
        if (window->value("name", "") != title || !window->value("visible", false)) continue;
        const nlohmann::json& rect = (*window)["rect"];
        id = (*window)["id"].get<long long>();
        shell = (*window)["shell"].get<std::string>();
        left = rect["x"].get<int>();
        top = rect["y"].get<int>();
        width = rect["width"].get<int>();
        height = rect["height"].get<int>();
        return true;
    }
    return false;
}

bool WaylandSession::FindWindow(const std::string& name, double seconds) {
    title = name;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    // Looks at least once, even when `seconds` is 0.
    do {
        if (Look()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return false;
}

std::string WaylandSession::Route() {
    // Only the native shell needs translating; another value is passed on as sway names it.
    if (shell == "xdg_shell") return "wayland";
    return shell;
}

bool WaylandSession::Size(int& w, int& h) {
    if (!Look()) return false;
    w = width;
    h = height;
    return true;
}

Picture WaylandSession::Capture(int w, int h) {
    Picture pixels;
    if (!Look()) return pixels;
    bool ok = false;
    std::ostringstream geometry;
    // Cuts the region out of the screen, from the window's corner, so something lying over the
    // window would be in the picture too. A window at 0, 0 gives "0,0 400x400".
    geometry << left << "," << top << " " << w << "x" << h;
    const std::string ppm =
        RunTool({VELMORA_GRIM, "-t", "ppm", "-g", geometry.str(), "-"}, Tools(), &ok);
    // A binary PPM: "P6", width, height, maximum 255, then RGB bytes.
    std::istringstream in(ppm);
    std::string magic;
    int pw = 0, ph = 0, maximum = 0;
    if (!ok || !(in >> magic >> pw >> ph >> maximum) || magic != "P6" || pw != w || ph != h ||
        maximum != 255) {
        return pixels;
    }
    // Exactly one whitespace byte ends the header. Skipping more would swallow pixels, since a
    // colour byte may have the value of a space or a newline.
    in.get();
    const size_t start = static_cast<size_t>(in.tellg());
    // For 400 × 400 there must be 480000 bytes after the header. The exact match also keeps ppm[i
    // + 2] within the string.
    if (ppm.size() != start + static_cast<size_t>(w) * static_cast<size_t>(h) * 3) return pixels;
    for (size_t i = start; i < ppm.size(); i += 3) {
        // char may be signed, and a byte such as 0xFF would then spread ones over the higher
        // colours; hence unsigned char first. The bytes 12 34 56 (hex) become 0x123456.
        pixels.push_back(std::uint32_t{static_cast<unsigned char>(ppm[i])} << 16 |
                         std::uint32_t{static_cast<unsigned char>(ppm[i + 1])} << 8 |
                         static_cast<unsigned char>(ppm[i + 2]));
    }
    return pixels;
}

// Acts on the id from the last successful Look and does not wait for the window to go; a caller
// watches for the program's end itself.
void WaylandSession::RequestClose() {
    // As the compositor's close does: the window gets its close request
    // (xdg_toplevel.close, or WM_DELETE_WINDOW through XWayland).
    RunTool({VELMORA_SWAYMSG, "[con_id=" + std::to_string(id) + "]", "kill"}, Tools());
}
