#pragma once

// Broadcasters send messages to the listeners added to them. A listener is
// added once however often it is added, and leaves every broadcaster when
// it is destroyed (and the other way round), so no message reaches a
// destroyed object.
#include <memory>
#include <vector>

#include "platform/framework/MacTypes.h"

class LListener;

class LBroadcaster {
public:
    LBroadcaster();
    virtual ~LBroadcaster();
    LBroadcaster(const LBroadcaster&) = delete;
    LBroadcaster& operator=(const LBroadcaster&) = delete;

    void AddListener(LListener* listener);
    void RemoveListener(LListener* listener);
    bool HasListener(const LListener* listener) const;
    size_t CountListeners() const { return mListeners.size(); }

    void StartBroadcasting() { mBroadcasting = true; }
    void StopBroadcasting() { mBroadcasting = false; }
    bool IsBroadcasting() const { return mBroadcasting; }

    // Sends the message to each listener in the order they were added; a
    // listener removed (or destroyed) during the broadcast is skipped.
    virtual void BroadcastMessage(MessageT message, void* ioParam = nullptr);

private:
    friend class LListener;
    std::vector<LListener*> mListeners;
    bool mBroadcasting = true;
    std::shared_ptr<bool> mAlive;
};

class LListener {
public:
    LListener() = default;
    virtual ~LListener();
    LListener(const LListener&) = delete;
    LListener& operator=(const LListener&) = delete;

    virtual void HandleMessage(MessageT message, void* ioParam) = 0;

    void StartListening() { mListening = true; }
    void StopListening() { mListening = false; }
    bool IsListening() const { return mListening; }

private:
    friend class LBroadcaster;
    std::vector<LBroadcaster*> mBroadcasters;
    bool mListening = true;
};
