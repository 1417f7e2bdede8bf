/*
 * Forks a child whose standard output and error go into pipes, and collects what it prints while
 * someone waits for it. Wait polls for the end and calls Drain in between; a second thread sleeps
 * until the time limit and then kills a child that is still there. The mutex and reaped settle
 * between the two who may still use the pid, and the destructor joins the thread before it reports
 * a limit that was hit.
 */
#include "process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 double limitSeconds)
    : name(argv.at(0)), limit(limitSeconds) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // A test process ended by CTest's timeout takes its program with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl; one that died earlier shows
        // here as a changed parent pid.
        if (getppid() != parent) _exit(127);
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
    // Without this, Drain would block on a child that is alive but silent, and Wait would not get
    // to its deadline check.
    fcntl(outFd, F_SETFL, O_NONBLOCK);
    fcntl(errFd, F_SETFL, O_NONBLOCK);
    watchdog = std::thread(&Process::Watch, this, limitSeconds);
}

void Process::Watch(double limitSeconds) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!ended.wait_until(lock, Deadline(limitSeconds), [this] { return reaped; })) {
        kill(pid, SIGKILL);
        killedAtLimit = true;
    }
}

Process::~Process() {
    if (!done) {
        kill(pid, SIGKILL);
        Wait(10);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set even when Wait gave up, or join would sit until the limit runs out.
        reaped = true;
    }
    ended.notify_all();
    watchdog.join();
    if (killedAtLimit) {
        ADD_FAILURE() << name << " was still running after " << limit << " s and was killed";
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
        // Reaped under the lock, so that the watchdog never signals the pid
        // after it has been freed for another process.
        std::unique_lock<std::mutex> lock(mutex);
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            done = true;
            reaped = true;
            lock.unlock();
            ended.notify_all();
            exited = WIFEXITED(raw);
            status = exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
            // Picks up what the child wrote between the last Drain and its end.
            Drain();
            break;
        }
        lock.unlock();
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    bool* ok, double seconds) {
    Process tool(argv, env, seconds);
    // The extra second lets the watchdog act first: with 30, it kills at 30 s, and Wait, good
    // until 31 s, sees a death by signal, so ok becomes false.
    const bool ended = tool.Wait(seconds + 1);
    if (ok != nullptr) *ok = ended && tool.Exited() && tool.ExitCode() == 0;
    return tool.Out();
}
