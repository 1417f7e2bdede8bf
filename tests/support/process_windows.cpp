#include <windows.h>

#include <cstdlib>

#include "child_process.h"
#include "process_platform.h"

bool CanRunChildren() {
    return true;
}

const char TEXT_LINE_END[] = "\r\n";

std::string SelfPath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n == MAX_PATH) std::abort();
    return std::string(path, n);
}

int RunRedirected(const std::vector<std::string>& argv, const std::string& outPath,
                  const std::string& errPath) {
    // The test programs' paths and arguments hold no quotes of their own.
    std::string command;
    for (const std::string& arg : argv) command += "\"" + arg + "\" ";
    command += ">\"" + outPath + "\" 2>\"" + errPath + "\"";
    // cmd /c drops the first and the last quote of a line that holds more
    // than two, so the whole line gets a pair of its own.
    return std::system(("\"" + command + "\"").c_str());
}

void DecodeStatus(int raw, bool& exited, int& status) {
    // Windows has no signals: an abnormal end is an exit code too.
    exited = raw != -1;
    status = raw;
}
