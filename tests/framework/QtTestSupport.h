#pragma once

// Qt for GUI tests: one QApplication per process on the offscreen
// platform, and mouse and key input sent the way the window system sends
// it, through the application's event filters.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace QtTest_ {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "qv-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, QPoint at) { Mouse(w, QEvent::MouseButtonPress, at); }
inline void Drag(QWidget* w, QPoint at) { Mouse(w, QEvent::MouseMove, at); }
inline void Release(QWidget* w, QPoint at) { Mouse(w, QEvent::MouseButtonRelease, at); }
inline void Click(QWidget* w) {
    QPoint c = w->rect().center();
    Press(w, c);
    Release(w, c);
}

inline void Key(QWidget* w, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

inline void Close(QWidget* w) {
    QCloseEvent e;
    QApplication::sendEvent(w, &e);
}

}  // namespace QtTest_
