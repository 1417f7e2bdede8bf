/*
 * Runs a registered body in a fresh copy of the test program and collects what it wrote. RunChild
 * passes name and argument as one option; in the child, RunChildIfAsked recognises it, runs the
 * body and exits. The parent then decodes the status, reads the two redirect files and deletes
 * them.
 */
#include "child_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "process_platform.h"

namespace {

constexpr char CHILD_OPTION[] = "--velmora-child=";

// Built on first use, since registrations in other source files may run before this file's own
// statics are set up.
std::map<std::string, ChildBody>& Bodies() {
    static std::map<std::string, ChildBody> bodies;
    return bodies;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool RegisterChild(const std::string& name, ChildBody body) {
    Bodies()[name] = std::move(body);
    return true;
}

void RunChildIfAsked(int argc, char** argv) {
    if (argc != 2 || std::strncmp(argv[1], CHILD_OPTION, sizeof CHILD_OPTION - 1) != 0) return;
    const std::string request = argv[1] + sizeof CHILD_OPTION - 1;
    // Splits at the last colon, so a name may hold colons itself. Without one, substr takes the
    // whole request and the check below rejects it.
    const std::size_t colon = request.rfind(':');
    const auto found = Bodies().find(request.substr(0, colon));
    if (colon == std::string::npos || found == Bodies().end()) {
        std::fprintf(stderr, "no child body for %s\n", request.c_str());
        std::exit(125);
    }
    found->second(std::atoi(request.c_str() + colon + 1));
    std::exit(0);
}

ChildResult RunChild(const std::string& name, int argument) {
    // Named after the body and its argument: tests that run at the same time
    // run different bodies.
    const std::string base = "child-" + name + "-" + std::to_string(argument);
    const std::string outPath = base + ".out", errPath = base + ".err";
    std::fflush(nullptr);
    const int raw = RunRedirected(
        {SelfPath(), CHILD_OPTION + name + ":" + std::to_string(argument)}, outPath, errPath);

    ChildResult result;
    DecodeStatus(raw, result.exited, result.status);
    result.out = ReadFile(outPath);
    std::istringstream lines(ReadFile(errPath));
    for (std::string line; std::getline(lines, line);) {
        // The file is read in binary, so Windows line ends still carry their carriage return here;
        // `out` keeps its own.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.trace.push_back(line);
    }
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}
