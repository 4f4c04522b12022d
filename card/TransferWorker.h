#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace QVLib::QV {

// A thread beside a transfer's own that turns bytes into samples and back,
// in buffers the transfer hands it, while the transfer reads and writes.
// Its tasks never call the platform (the File Manager, a stream): those
// calls stay on the transfer's thread, where the tests count them, fail
// them and stop the process at them. Tasks run one after another, in the
// order they were posted.
class CTransferWorker {
public:
    // The thread starts with the first task; where it cannot be started,
    // Post runs each task at once.
    CTransferWorker();
    // Waits for the tasks posted, then ends the thread.
    ~CTransferWorker();
    CTransferWorker(const CTransferWorker&) = delete;
    CTransferWorker& operator=(const CTransferWorker&) = delete;

    // Queues a task and returns its number (from 1).
    uint64_t Post(std::function<void()> task);

    // Waits until the task numbered so, and those before it, have run. An
    // exception that a task threw comes out here (once).
    void Wait(uint64_t task);

private:
    void Serve();

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::function<void()>> mTasks;
    uint64_t mPosted = 0;
    uint64_t mDone = 0;
    bool mStopping = false;
    bool mStarted = false;
    std::exception_ptr mFailure;
    std::thread mThread;
};

}  // namespace QVLib::QV
