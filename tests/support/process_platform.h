#pragma once

// What starting a child process needs from the operating system; one file
// per platform implements it (process_posix.cpp, process_windows.cpp, and
// process_none.cpp where no process can be started).

#include <string>
#include <vector>

// The path of the running test program, as the platform's shell takes it.
std::string SelfPath();

// Runs `argv` through the platform's shell with standard output and standard
// error sent to the two files, waits for it and returns what the shell gave.
int RunRedirected(const std::vector<std::string>& argv, const std::string& outPath,
                  const std::string& errPath);

// Turns RunRedirected's result into an exit status, or a signal's number.
void DecodeStatus(int raw, bool& exited, int& status);
