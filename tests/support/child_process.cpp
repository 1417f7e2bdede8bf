#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

std::string Drain(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    close(fd);
    return text;
}

}  // namespace

ChildResult RunInChild(const std::function<void(int traceFd)>& body) {
    int out[2], trace[2];
    if (pipe(out) != 0 || pipe(trace) != 0) std::abort();
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        close(out[0]);
        close(trace[0]);
        dup2(out[1], STDOUT_FILENO);
        close(out[1]);
        body(trace[1]);
        std::exit(0);
    }
    close(out[1]);
    close(trace[1]);
    // The child writes little, far less than a pipe holds, so reading one pipe
    // to its end before the other cannot deadlock.
    ChildResult result;
    result.out = Drain(out[0]);
    std::istringstream lines(Drain(trace[0]));
    for (std::string line; std::getline(lines, line);) result.trace.push_back(line);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return result;
}
