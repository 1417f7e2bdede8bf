#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs code in a separate process, so that a test can watch the process end
// (exit status and standard output) where the code ends it. The child is a
// fresh run of the test program itself, which works the same way on every
// platform: there is no fork on Windows.

// How a child run ended, what it wrote to standard output and what it wrote
// to standard error, one entry a line: the trace of fake SDL calls, where the
// child sends it there (fake_sdl::TraceTo(stderr)).
struct ChildResult {
    bool exited = false;  // ended through exit rather than a signal
    int status = -1;      // exit status when `exited`, else the signal number
    std::string out;
    std::vector<std::string> trace;
};

// Whether this platform can start a child process at all; where it cannot
// (WebAssembly under Node), tests that need one skip.
bool CanRunChildren();

// How text written to standard output ends a line on this platform: "\n"
// turns into "\r\n" on Windows, as a user's text files there expect.
extern const char TEXT_LINE_END[];

// A body the child can run, chosen by name, given the argument of RunChild.
// Registered during static initialisation (see CHILD_BODY) so that the child
// knows it before main. A body that returns ends the child with status 0.
using ChildBody = std::function<void(int argument)>;
bool RegisterChild(const std::string& name, ChildBody body);
#define CHILD_BODY(name, body) \
    [[maybe_unused]] const bool name##Registered = RegisterChild(#name, body)

// Runs the body registered as `name` with `argument` in a new run of this
// test program, and waits for it.
ChildResult RunChild(const std::string& name, int argument = 0);

// For the test program's main: when the arguments ask for a child run, runs
// that body and ends the process; otherwise returns.
void RunChildIfAsked(int argc, char** argv);
