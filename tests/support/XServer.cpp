/*
 * Starts Xvfb as a child process and learns its display number through a pipe. The constructor
 * ends either with mDisplay set or with the reason in mProblem, never with both. It blocks until
 * Xvfb answers, ends or stays silent too long.
 */
#include "support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>

#include "support/BackgroundProcess.h"
#include "support/RunTool.h"

namespace QVTest {

namespace {
constexpr int kStartMs = 15000;
}  // namespace

XServer::XServer() {
    const std::string needs =
        " (the tests of the whole program need Xvfb and xdotool; make test installs xvfb and xdotool)";
    if (!HaveTool("Xvfb") || !HaveTool("xdotool")) {
        mProblem = "no X server to run the converter on: Xvfb or xdotool is not installed" + needs;
        return;
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        mProblem = "no X server to run the converter on: no pipe" + needs;
        return;
    }
    // Xvfb picks a free display and writes its number when it takes
    // connections.
    BackgroundProcess::Options options;
    options.outputPath = mFolder.HostPath("xvfb.log");
    options.passFd = ready[1];
    mServer = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        options);
    // Our copy of the write end must go: while it is open, read() gets no end of file when Xvfb
    // dies early.
    close(ready[1]);
    std::string number;
    pollfd fd{ready[0], POLLIN, 0};
    // The time limit counts for one wait, not for the whole start.
    while (mServer->Started() && poll(&fd, 1, kStartMs) > 0) {
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        if (std::isdigit(uint8_t(c))) number += c;
    }
    close(ready[0]);
    if (number.empty()) {
        mProblem = "no X server to run the converter on: Xvfb did not start: " + mServer->ErrorOutput() + needs;
        mServer.reset();
        return;
    }
    mDisplay = ":" + number;
}

// Defined here because unique_ptr needs the complete BackgroundProcess to delete it.
XServer::~XServer() = default;

}  // namespace QVTest
