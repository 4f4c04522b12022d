/*
 * Carries the program from start to quit: Run opens the main window, then stays in Qt's event loop
 * until DoQuit ends it. The two share mQuitting and mRunning, so a quit takes effect before the
 * loop as well as inside it.
 */
#include "platform/framework/LApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <exception>

#include "platform/framework/LWindow.h"
#include "platform/framework/UAppleEvents.h"

namespace {

LApplication* gApplication = nullptr;

// Presses the keys that QV_TEST_KEYS names in the active window, through
// the event loop as the window system would.
void PressScriptedKeys() {
    const QStringList names = qEnvironmentVariable("QV_TEST_KEYS").split(' ', Qt::SkipEmptyParts);
    if (names.isEmpty()) return;
    // The zero delay holds the keys back until the event loop runs; names is captured by copy
    // because this function has returned by then.
    QTimer::singleShot(0, qApp, [names] {
        QWidget* target = QApplication::activeWindow();
        for (LWindow* w : LWindow::FrameworkWindows())
            if (!target && w->GetWidget()->isVisible()) target = w->GetWidget();
        if (!target) return;
        for (const QString& name : names) {
            QKeySequence key(name);
            if (key.isEmpty()) continue;
            int code = key[0].key();
            // The event queue takes ownership of posted events and deletes them.
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, code, Qt::NoModifier));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, code, Qt::NoModifier));
        }
    });
}

}  // namespace

LApplication::LApplication() { gApplication = this; }

LApplication::~LApplication() {
    LWindow::DisposeAllWindows();
    // An older object's end must not unregister a newer one.
    if (gApplication == this) gApplication = nullptr;
}

LApplication* LApplication::GetApplication() { return gApplication; }

bool LApplication::Run() {
    try {
        OpenMainWindow();
    } catch (const std::exception& e) {
        mStartupError = e.what();
        return false;
    } catch (...) {
        mStartupError = "an unknown exception";
        return false;
    }
    // OpenMainWindow may already have led to DoQuit; that counts as success, since false means a
    // startup exception.
    if (mQuitting) return true;
    mRunning = true;
    PressScriptedKeys();
    QApplication::exec();
    mRunning = false;
    return true;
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
    // QCoreApplication::exit does nothing before exec, hence the flag above.
    if (mRunning) QCoreApplication::exit(0);
}
