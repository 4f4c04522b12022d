#pragma once

// StDialogHandler: runs a modal dialog built from a window resource, one
// step at a time. The handler owns the dialog, listens to every control in
// it and blocks input to the program's other windows while it exists.
// Escape and the window manager's close do not make the dialog go.
#include <deque>
#include <functional>
#include <memory>

#include "platform/framework/LBroadcaster.h"
#include "platform/framework/LCommander.h"
#include "platform/framework/LWindow.h"

class QEventLoop;

class StDialogHandler : public LCommander, public LListener {
public:
    // A missing dialog resource raises the nil-pointer exception.
    StDialogHandler(ResIDT dialogID, LCommander* superCommander);
    ~StDialogHandler() override;

    LWindow* GetDialog() const { return mDialog.get(); }

    // Serves the dialog's events once and returns the message of one click,
    // or msg_Nothing: clicks are answered one per step, in order, so two
    // clicks that arrive together are two messages in two steps. With a
    // sleep time, waits up to that many ticks for something to happen; with
    // 0 it never waits.
    MessageT DoDialog();
    void SetSleepTime(uint32_t ticks) { mSleepTicks = ticks; }
    uint32_t GetSleepTime() const { return mSleepTicks; }

    void HandleMessage(MessageT message, void* ioParam) override;
    // Key presses stop at the dialog.
    bool HandleKeyPress(const EventRecord& event) override;

    // Tests act in the dialog here: the function runs at the start of every
    // step of every handler. An empty function removes it.
    static void SetStepHook(std::function<void(StDialogHandler&)> hook);

private:
    std::unique_ptr<LWindow> mDialog;
    std::deque<MessageT> mMessages;
    uint32_t mSleepTicks = 6;
    QEventLoop* mWaiting = nullptr;
};
