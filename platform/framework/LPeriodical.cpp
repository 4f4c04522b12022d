/*
 * Calls SpendTime from a timer of each object's own, or for all running objects at once through
 * DevoteTimeToRepeaters. A shared list holds exactly the objects now repeating, and the destructor
 * takes its object off it.
 */
#include "platform/framework/LPeriodical.h"

#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/framework/UEventLoop.h"

namespace {
std::vector<LPeriodical*>& Repeaters() {
    static std::vector<LPeriodical*> list;
    return list;
}
}  // namespace

LPeriodical::LPeriodical() = default;

LPeriodical::~LPeriodical() { StopRepeating(); }

void LPeriodical::StartRepeating() {
    if (mRepeating) return;
    mRepeating = true;
    Repeaters().push_back(this);
    if (!mTimer) {
        mTimer = std::make_unique<QTimer>();
        QObject::connect(mTimer.get(), &QTimer::timeout, [this] { UEventLoop::CallProgram([this] { SpendTime(); }); });
    }
    // A zero interval would make QTimer fire on every pass of the event loop, hence the floor of 1
    // ms.
    mTimer->start(std::max(mInterval, 1));
}

void LPeriodical::StopRepeating() {
    if (!mRepeating) return;
    mRepeating = false;
    auto& r = Repeaters();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    if (mTimer) mTimer->stop();
}

void LPeriodical::SetInterval(int milliseconds) {
    mInterval = std::max(milliseconds, 1);
    if (mTimer && mRepeating) mTimer->start(mInterval);
}

void LPeriodical::DevoteTimeToRepeaters() {
    std::vector<LPeriodical*> list = Repeaters();
    for (LPeriodical* p : list) {
        // SpendTime may stop or destroy other repeaters, so each pointer from the copy is looked
        // up again before it is used.
        if (std::find(Repeaters().begin(), Repeaters().end(), p) == Repeaters().end()) continue;
        UEventLoop::CallProgram([p] { p->SpendTime(); });
    }
}
