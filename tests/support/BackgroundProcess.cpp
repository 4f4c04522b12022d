/*
 * Spawns a program with its streams redirected to files and follows it by polling waitpid. The
 * constructor sets mPid only when the spawn succeeds, and Wait keeps the result in mExit once the
 * child is reaped; Wait and Stop look at both before they touch the process. The destructor runs
 * Stop, so a child that still runs is ended with the object.
 */
#include "support/BackgroundProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace QVTest {

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const Options& options)
    : mOutputPath(options.outputPath) {
    if (argv.empty() || mOutputPath.empty()) return;
    // The environment: ours with the changes.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        // A changed variable loses its inherited entry here, so its name does not appear twice;
        // with an empty value the next loop adds nothing and the variable is gone.
        for (const auto& [n, v] : options.env) changed = changed || n == name;
        if (!changed) env.push_back(entry);
    }
    for (const auto& [n, v] : options.env)
        if (!v.empty()) env.push_back(n + "=" + v);
    std::vector<char*> envp;
    // envp and args only point into env and argv, so those strings must stay unchanged until the
    // spawn returns.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, mOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (mOutputPath + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options.passFd >= 0) posix_spawn_file_actions_adddup2(&actions, options.passFd, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) mPid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

std::optional<int> BackgroundProcess::Wait(std::chrono::milliseconds timeout) {
    // A reaped child cannot be waited for again, so later calls get the stored result.
    if (mExit || mPid <= 0) return mExit;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t done = waitpid(mPid, &status, WNOHANG);
        if (done == mPid) {
            mExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return mExit;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        // Checked after waitpid, so a timeout of 0 still polls once.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void BackgroundProcess::Stop() {
    // kill with pid -1 would signal every process it may reach, and the pid of a reaped child may
    // already belong to another process.
    if (mPid <= 0 || mExit) return;
    kill(mPid, SIGTERM);
    if (Wait(std::chrono::seconds(1))) return;
    kill(mPid, SIGKILL);
    Wait(std::chrono::seconds(5));
}

std::string BackgroundProcess::ErrorOutput() const { return ReadWhole(mOutputPath + ".err"); }

}  // namespace QVTest
