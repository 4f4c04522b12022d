/*
 * Stores each link between a broadcaster and a listener on both sides, so adding, removing and
 * destroying either end must update two lists together. Neither side owns the other, and either
 * may go first.
 */
#include "platform/framework/LBroadcaster.h"

#include <algorithm>

LBroadcaster::LBroadcaster() : mAlive(std::make_shared<bool>(true)) {}

LBroadcaster::~LBroadcaster() {
    *mAlive = false;
    for (LListener* l : mListeners) {
        auto& b = l->mBroadcasters;
        b.erase(std::remove(b.begin(), b.end(), this), b.end());
    }
}

void LBroadcaster::AddListener(LListener* listener) {
    if (!listener || HasListener(listener)) return;
    mListeners.push_back(listener);
    listener->mBroadcasters.push_back(this);
}

void LBroadcaster::RemoveListener(LListener* listener) {
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it == mListeners.end()) return;
    mListeners.erase(it);
    auto& b = listener->mBroadcasters;
    b.erase(std::remove(b.begin(), b.end(), this), b.end());
}

bool LBroadcaster::HasListener(const LListener* listener) const {
    return std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end();
}

void LBroadcaster::BroadcastMessage(MessageT message, void* ioParam) {
    if (!mBroadcasting) return;
    // This copy outlives the broadcaster, so the loop can see that a handler destroyed it before
    // any member is touched again.
    std::shared_ptr<bool> alive = mAlive;
    // Handlers may change mListeners, hence the copy; a listener added now waits for the next
    // message.
    std::vector<LListener*> listeners = mListeners;
    for (LListener* l : listeners) {
        if (!*alive) return;  // a listener destroyed this broadcaster
        if (!HasListener(l) || !l->IsListening()) continue;
        l->HandleMessage(message, ioParam);
    }
}

LListener::~LListener() {
    // RemoveListener erases from mBroadcasters, so the loop needs a copy.
    std::vector<LBroadcaster*> broadcasters = mBroadcasters;
    for (LBroadcaster* b : broadcasters) b->RemoveListener(this);
}
