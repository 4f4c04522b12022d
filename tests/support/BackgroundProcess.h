#pragma once

// A program started in the background from an argument vector, never
// through a shell, for tests that drive it while it runs (an X server, the
// converter itself). Its standard output and error go to files; it is
// killed when it still runs at the end.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace QVTest {

class BackgroundProcess {
public:
    struct Options {
        // Variables set (or, with an empty value, removed) for the program.
        std::vector<std::pair<std::string, std::string>> env;
        // Where its output goes; stderr beside it with ".err" appended.
        std::string outputPath;
        // A descriptor of ours that the program gets as its descriptor 3.
        int passFd = -1;
    };

    BackgroundProcess(const std::vector<std::string>& argv, const Options& options);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Started() const { return mPid > 0; }
    pid_t Pid() const { return mPid; }
    // Waits up to `timeout` for the end: the exit code, -1 after a signal;
    // nothing while it still runs.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Ends it: SIGTERM, then SIGKILL when it does not go within a second.
    void Stop();

    std::string ErrorOutput() const;

private:
    pid_t mPid = -1;
    std::optional<int> mExit;
    std::string mOutputPath;
};

}  // namespace QVTest
