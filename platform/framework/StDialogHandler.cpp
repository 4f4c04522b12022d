/*
 * Turns clicks in a modal window into a queue of messages that the caller drains one per step.
 * Controls broadcast to HandleMessage, which queues the message and ends any wait in progress.
 * DoDialog runs Qt events only when the queue is empty, then takes the oldest message.
 */
#include "platform/framework/StDialogHandler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/framework/LControl.h"
#include "platform/framework/UEventLoop.h"

namespace {
std::function<void(StDialogHandler&)>& StepHook() {
    static std::function<void(StDialogHandler&)> hook;
    return hook;
}
}  // namespace

StDialogHandler::StDialogHandler(ResIDT dialogID, LCommander* superCommander) : LCommander(superCommander) {
    mDialog = LWindow::CreateOwnedWindow(dialogID, this);
    mDialog->SetModal(true);
    mDialog->ForEachPane([this](LPane& pane) {
        if (auto* control = dynamic_cast<LControl*>(&pane)) control->AddListener(this);
    });
}

StDialogHandler::~StDialogHandler() {
    if (mWaiting) mWaiting->quit();
    // Members die in reverse order, which would destroy mMessages before the dialog; resetting
    // here keeps the queue alive while the window goes.
    mDialog.reset();
}

MessageT StDialogHandler::DoDialog() {
    if (StepHook()) StepHook()(*this);
    if (mMessages.empty()) {
        if (mSleepTicks == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } else {
            QEventLoop loop;
            // Bounds the wait when nothing is clicked: the default 6 ticks give 6 * 1000 / 60 =
            // 100 ms.
            QTimer::singleShot(int(mSleepTicks * 1000 / 60), &loop, &QEventLoop::quit);
            mWaiting = &loop;
            loop.exec();
            mWaiting = nullptr;
        }
    }
    if (mMessages.empty()) return msg_Nothing;
    MessageT message = mMessages.front();
    mMessages.pop_front();
    return message;
}

void StDialogHandler::HandleMessage(MessageT message, void*) {
    if (message == msg_Nothing) return;  // controls without a message, such as a progress bar
    mMessages.push_back(message);
    if (mWaiting) mWaiting->quit();
}

bool StDialogHandler::HandleKeyPress(const EventRecord&) { return true; }

void StDialogHandler::SetStepHook(std::function<void(StDialogHandler&)> hook) { StepHook() = std::move(hook); }
