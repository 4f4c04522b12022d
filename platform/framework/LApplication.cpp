#include "platform/framework/LApplication.h"

#include <QApplication>

#include "platform/framework/LWindow.h"
#include "platform/framework/UAppleEvents.h"
#include "platform/framework/UEventLoop.h"

namespace {
LApplication* gApplication = nullptr;
}

LApplication::LApplication() { gApplication = this; }

LApplication::~LApplication() {
    LWindow::DisposeAllWindows();
    if (gApplication == this) gApplication = nullptr;
}

LApplication* LApplication::GetApplication() { return gApplication; }

void LApplication::Run() {
    try {
        OpenMainWindow();
    } catch (...) {
        UEventLoop::ReportUncaught(std::current_exception());
        return;
    }
    if (mQuitting) return;
    mRunning = true;
    QApplication::exec();
    mRunning = false;
}

bool LApplication::ObeyCommand(CommandT command, void* ioParam) {
    switch (command) {
    case cmd_About: ShowAboutBox(); return true;
    case cmd_Quit: DoQuit(); return true;
    default: return LCommander::ObeyCommand(command, ioParam);
    }
}

void LApplication::DoQuit() {
    UAppleEvents::SendRecordingEvent(UAppleEvents::kAppleEventClass, UAppleEvents::kAEQuitApplication);
    mQuitting = true;
    if (mRunning) QCoreApplication::exit(0);
}
