#include <cstdlib>

#include "child_process.h"
#include "process_platform.h"

// Node runs the browser build's tests, and a WebAssembly program there cannot
// start another process.
const char TEXT_LINE_END[] = "\n";

bool CanRunChildren() {
    return false;
}

std::string SelfPath() {
    std::abort();
}

int RunRedirected(const std::vector<std::string>&, const std::string&, const std::string&) {
    std::abort();
}

void DecodeStatus(int, bool&, int&) {
    std::abort();
}
