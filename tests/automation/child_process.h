#pragma once
// A program started by a test: its environment is this process's with the
// given overrides, its output (stdout and stderr together) is collected, and
// it is killed at the end if it still runs.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace adr::test {

using EnvOverrides = std::map<std::string, std::string>;

class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const EnvOverrides& env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig);
    // The exit status (128 + signal when killed); nullopt when still running after timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Everything written so far.
    std::string output();
    // Waits until the output holds needle; false on timeout.
    bool waitForOutput(const std::string& needle, std::chrono::milliseconds timeout);

  private:
    void drain();
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

// Runs a program to its end (at most timeout) and gives back status and output.
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult runProgram(const std::vector<std::string>& argv, const EnvOverrides& env,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Polls cond every 20 ms until it holds; false after timeout.
template <class Cond>
bool eventually(Cond cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace adr::test

#include <thread>

template <class Cond>
bool adr::test::eventually(Cond cond, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
