#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A child process with its standard output and error captured, and a time
// limit: a program that hangs (SDL spins at full CPU and ignores SIGTERM when
// its compositor goes away before the window is configured) must not hang
// the suite. At the limit, or when the test process dies, it gets SIGKILL,
// and a run that reached its limit fails the test it belongs to.
class Process {
  public:
    // Starts `argv[0]` with the extra environment entries ("NAME=value").
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            double limitSeconds = 240);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid; }
    void Signal(int signal) const;
    // Waits up to `seconds` for the end; false if it is still running.
    bool Wait(double seconds);
    bool Exited() const { return exited; }
    int ExitCode() const { return status; }  // exit status, or the signal that ended it
    const std::string& Out() const { return out; }
    const std::string& Err() const { return err; }

  private:
    void Drain();
    void Watch(double limitSeconds);

    pid_t pid = -1;
    int outFd = -1, errFd = -1;
    bool done = false, exited = false;
    int status = -1;
    std::string out, err;
    std::string name;

    std::mutex mutex;
    std::condition_variable ended;
    bool reaped = false;  // guarded by mutex: the watchdog must not kill a reused pid
    bool killedAtLimit = false;
    double limit;
    std::thread watchdog;
};

// Runs a helper program to its end (at most `seconds`) and returns its
// standard output; `ok` says whether it exited with status 0.
std::string RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    bool* ok = nullptr, double seconds = 30);
