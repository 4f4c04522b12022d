#pragma once

// A virtual X server (Xvfb) of its own for a test that runs the converter
// as a person sees it, with xdotool to drive it: started on a display it
// picks itself, and stopped at the end.

#include <memory>
#include <string>

#include "support/TempFolder.h"

namespace QVTest {

class BackgroundProcess;

class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"; empty when there is no server.
    const std::string& Display() const { return mDisplay; }
    // Why there is no server, or no xdotool; empty when both are there.
    const std::string& Problem() const { return mProblem; }

private:
    TempFolder mFolder;  // the server's log
    std::unique_ptr<BackgroundProcess> mServer;
    std::string mDisplay;
    std::string mProblem;
};

}  // namespace QVTest
