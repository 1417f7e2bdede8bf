#pragma once

#include <functional>
#include <string>
#include <vector>

// What a forked child did: how it ended, what it wrote to standard output and
// which fake SDL calls it made, in order (only where the fake SDL is linked).
struct ChildResult {
    bool exited = false;  // ended through exit rather than a signal
    int status = -1;      // exit status when `exited`, else the signal number
    std::string out;
    std::vector<std::string> trace;
};

// Runs `body` in a forked child whose standard output is captured. A body that
// returns ends the child with status 0. `traceFd` receives the fd the child
// should trace calls to (see fake_sdl::TraceTo); pass a no-op where unused.
ChildResult RunInChild(const std::function<void(int traceFd)>& body);
