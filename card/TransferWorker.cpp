#include "card/TransferWorker.h"

#include <system_error>
#include <utility>

namespace QVLib::QV {

CTransferWorker::CTransferWorker() = default;

CTransferWorker::~CTransferWorker() {
    if (!mThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mChanged.notify_all();
    mThread.join();
}

uint64_t CTransferWorker::Post(std::function<void()> task) {
    if (!mStarted) {
        // The thread starts with the first task: a transfer that needs none
        // makes none.
        mStarted = true;
        try {
            mThread = std::thread([this] { Serve(); });
        } catch (const std::system_error&) {
            // No thread to be had: the tasks run on the caller's.
        }
    }
    if (!mThread.joinable()) {
        const uint64_t number = ++mPosted;
        try {
            task();
        } catch (...) {
            if (!mFailure) mFailure = std::current_exception();
        }
        mDone = number;
        return number;
    }
    uint64_t number = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTasks.push_back(std::move(task));
        number = ++mPosted;
    }
    mChanged.notify_all();
    return number;
}

void CTransferWorker::Wait(uint64_t task) {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [&] { return mDone >= task; });
    if (mFailure) std::rethrow_exception(std::exchange(mFailure, nullptr));
}

void CTransferWorker::Serve() {
    std::unique_lock<std::mutex> lock(mMutex);
    while (true) {
        mChanged.wait(lock, [&] { return mStopping || !mTasks.empty(); });
        // Every task posted runs, also while the worker is stopping: a task
        // may hold on to buffers that its poster frees only after it.
        if (mTasks.empty()) return;
        std::function<void()> task = std::move(mTasks.front());
        mTasks.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !mFailure) mFailure = failure;
        ++mDone;
        mChanged.notify_all();
    }
}

}  // namespace QVLib::QV
