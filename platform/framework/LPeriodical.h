#pragma once

// A periodic task: while it repeats, SpendTime runs from a timer at a real
// interval, so an idle program does not spin.
#include <memory>

class QTimer;

class LPeriodical {
public:
    static constexpr int kDefaultIntervalMs = 250;

    LPeriodical();
    virtual ~LPeriodical();
    LPeriodical(const LPeriodical&) = delete;
    LPeriodical& operator=(const LPeriodical&) = delete;

    void StartRepeating();
    void StopRepeating();
    bool IsRepeating() const { return mRepeating; }
    void SetInterval(int milliseconds);
    int GetInterval() const { return mInterval; }

    // The task's time slice.
    virtual void SpendTime() = 0;

    // Gives every repeating task one time slice now, as one pass of the
    // event loop would.
    static void DevoteTimeToRepeaters();

private:
    std::unique_ptr<QTimer> mTimer;
    int mInterval = kDefaultIntervalMs;
    bool mRepeating = false;
};
