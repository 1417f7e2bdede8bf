#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "child_process.h"
#include "process_platform.h"

bool CanRunChildren() {
    return true;
}

const char TEXT_LINE_END[] = "\n";

namespace {

// Single quotes keep every character but the single quote itself.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string SelfPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) std::abort();
    return std::string(path, static_cast<std::size_t>(n));
}

int RunRedirected(const std::vector<std::string>& argv, const std::string& outPath,
                  const std::string& errPath) {
    std::string command;
    // A cross build's test program runs under qemu-user, and so must its child:
    // without binfmt_misc the kernel cannot start a foreign program by itself.
    if (const char* emulator = std::getenv("VELMORA_CHILD_EMULATOR")) {
        if (*emulator != '\0') command += Quote(emulator) + " ";
    }
    for (const std::string& arg : argv) command += Quote(arg) + " ";
    command += ">" + Quote(outPath) + " 2>" + Quote(errPath);
    return std::system(command.c_str());
}

void DecodeStatus(int raw, bool& exited, int& status) {
    exited = raw != -1 && WIFEXITED(raw);
    status = exited ? WEXITSTATUS(raw) : (raw != -1 && WIFSIGNALED(raw) ? WTERMSIG(raw) : -1);
}
