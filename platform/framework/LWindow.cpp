/*
 * Joins a top-level Qt widget to a framework window. Events of the widget look up their LWindow
 * and enter it through UEventLoop::CallProgram: painting is the exception and goes straight to the
 * pane. Windows made by CreateWindow stay in one shared list until Close or DisposeAllWindows
 * removes them; those from CreateOwnedWindow belong to the caller. The active flag is kept here
 * and not read from Qt, so that panes hear of each change once, whether it comes from Qt or from
 * Show, Hide and Select.
 */
#include "platform/framework/LWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/framework/UEventLoop.h"
#include "platform/framework/UReanimator.h"
#include "platform/framework/UResources.h"

namespace {

std::vector<std::unique_ptr<LWindow>>& Owned() {
    static std::vector<std::unique_ptr<LWindow>> windows;
    return windows;
}

// Qt reads "[*]" in a window title as the place of the modified mark and
// hides it; doubled, it shows as typed.
QString LiteralTitle(const LStr255& title) { return ToDisplayText(title.View()).replace("[*]", "[*][*]"); }

// Packs a Qt key into the message field, character code in the low byte and key code in the next:
// Return gives 0x240D. Keys outside the switch have key code 0, and text that is not ASCII leaves
// the character code 0 too.
EventRecord ToEventRecord(const QKeyEvent& e) {
    uint8_t charCode = 0, keyCode = 0;
    switch (e.key()) {
    case Qt::Key_Escape:
        charCode = char_Escape;
        keyCode = vkey_Escape;
        break;
    case Qt::Key_Return:
        charCode = 0x0D;
        keyCode = 0x24;
        break;
    case Qt::Key_Enter:
        charCode = 0x03;
        keyCode = 0x4C;
        break;
    case Qt::Key_Tab:
        charCode = 0x09;
        keyCode = 0x30;
        break;
    case Qt::Key_Backspace:
        charCode = 0x08;
        keyCode = 0x33;
        break;
    default:
        if (!e.text().isEmpty() && e.text().at(0).unicode() < 0x80) charCode = uint8_t(e.text().at(0).unicode());
        break;
    }
    EventRecord r;
    r.what = keyDown;
    r.message = uint32_t(charCode) | (uint32_t(keyCode) << 8);
    r.when = TickCount();
    return r;
}

class WindowPeer : public QWidget {
public:
    WindowPeer() { setAutoFillBackground(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (LPane* pane = LPane::FromWidget(this)) pane->PaintFromPeer(painter);
    }
    void closeEvent(QCloseEvent* e) override {
        // The window decides itself whether it goes.
        e->ignore();
        if (LWindow* w = LWindow::FromWidget(this)) UEventLoop::CallProgram([w] { w->RequestClose(); });
    }
    void keyPressEvent(QKeyEvent* e) override {
        bool handled = false;
        EventRecord r = ToEventRecord(*e);
        // Both handled and r are locals captured by reference, so this relies on CallProgram
        // running the function before it returns.
        if (LWindow* w = LWindow::FromWidget(this)) UEventLoop::CallProgram([&] { handled = w->HandleKeyPress(r); });
        if (!handled) e->ignore();
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::ActivationChange) {
            if (LWindow* w = LWindow::FromWidget(this)) {
                // Qt sends the same event for gaining and losing activation; the current state
                // tells which it was.
                bool active = isActiveWindow();
                UEventLoop::CallProgram([w, active] { active ? w->Activate() : w->Deactivate(); });
            }
        }
        QWidget::changeEvent(e);
    }
};

}  // namespace

LWindow::LWindow(LStream* stream) : LView(stream) {
    ReadRecordTag(*stream, FourCharCode("wind"));
    mTitle = stream->ReadPString();
    mModal = stream->ReadU8() != 0;
    // The widget must exist before the title is set and before SetModal, which both use it.
    SetWidget(new WindowPeer);
    GetWidget()->setWindowTitle(LiteralTitle(mTitle));
    SetModal(mModal);
}

// Done for every window, modal or not, so that the event loop keeps no pointer to a destroyed one.
LWindow::~LWindow() { UEventLoop::PopModal(this); }

std::unique_ptr<LWindow> LWindow::CreateOwnedWindow(ResIDT id, LCommander* superCommander) {
    std::unique_ptr<LPane> root = UReanimator::ReadObjects(id, [id, superCommander](LPane& pane) {
        auto* w = dynamic_cast<LWindow*>(&pane);
        if (!w) throw LException(err_NilPointer, "resource PPob " + std::to_string(id) + " holds no window");
        w->SetSuperCommander(superCommander);
    });
    // The static cast rests on the dynamic_cast in the callback above, which throws for a root of
    // another class.
    return std::unique_ptr<LWindow>(static_cast<LWindow*>(root.release()));
}

LWindow* LWindow::CreateWindow(ResIDT id, LCommander* superCommander) {
    // The window is complete before it joins the list; if building it throws, the list is
    // unchanged.
    Owned().push_back(CreateOwnedWindow(id, superCommander));
    return Owned().back().get();
}

void LWindow::DisposeAllWindows() {
    // The list is emptied before the windows die, so code run by their destructors finds no
    // half-destroyed window in it.
    auto windows = std::move(Owned());
    Owned().clear();
    windows.clear();
}

// Returns a copy of the list, so a caller may close windows while going through it. The pointers
// do not own.
std::vector<LWindow*> LWindow::FrameworkWindows() {
    std::vector<LWindow*> list;
    for (auto& w : Owned()) list.push_back(w.get());
    return list;
}

// Null when the widget has no pane, and also when its pane is not a window.
LWindow* LWindow::FromWidget(const QWidget* widget) { return dynamic_cast<LWindow*>(LPane::FromWidget(widget)); }

void LWindow::Show() {
    LPane::Show();
    Select();
}

void LWindow::Hide() {
    LPane::Hide();
    Deactivate();
}

void LWindow::Select() {
    // The offscreen platform (tests) has no stacking order to change.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) GetWidget()->raise();
    GetWidget()->activateWindow();
    // Marks the window active without waiting for Qt; a later activation event then finds the flag
    // set and does nothing.
    Activate();
}

void LWindow::Activate() {
    if (mActive) return;
    // Set before the panes are told, so a nested call from one of them returns at once.
    mActive = true;
    WindowActivated(true);
}

void LWindow::Deactivate() {
    if (!mActive) return;
    mActive = false;
    WindowActivated(false);
}

void LWindow::RequestClose() {
    if (mModal) return;
    Close();
}

void LWindow::Close() {
    Hide();
    auto& owned = Owned();
    auto it = std::find_if(owned.begin(), owned.end(), [this](const auto& w) { return w.get() == this; });
    // A window owned by a caller is only hidden; its owner destroys it.
    if (it == owned.end()) return;
    // Destroyed later: this may run inside an event of the window's own
    // widgets.
    LWindow* self = this;
    // The list is searched again when the timer fires, because the window may be gone by then,
    // through DisposeAllWindows or a second Close. Until it is found, self is only compared, never
    // dereferenced.
    QTimer::singleShot(0, qApp, [self] {
        auto& list = Owned();
        auto found = std::find_if(list.begin(), list.end(), [self](const auto& w) { return w.get() == self; });
        if (found != list.end()) list.erase(found);
    });
}

void LWindow::SetModal(bool modal) {
    mModal = modal;
    if (modal)
        UEventLoop::PushModal(this);
    else
        UEventLoop::PopModal(this);
    // Qt applies a changed modality to a visible window only after it is hidden and shown again,
    // so set it before Show.
    GetWidget()->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
}

StringPtr LWindow::GetDescriptor(Str255 outText) const { return mTitle.CopyTo(outText); }

void LWindow::SetDescriptor(ConstStringPtr text) {
    mTitle = LStr255(text);
    GetWidget()->setWindowTitle(LiteralTitle(mTitle));
}

void LWindow::UpdatePort() {
    // What was marked for drawing, and only that: the window repainted whole
    // at each of a progress bar's 1001 steps cost a transfer several times
    // what its blocks cost.
    if (GetWidget()->isVisible()) QCoreApplication::sendPostedEvents(GetWidget(), QEvent::UpdateRequest);
}

// Reads the resource line by line: a menu line opens a menu, and item lines add to the latest one.
// An item before the first menu throws like an unreadable line, and the unfinished bar is then
// deleted with its menus.
void LWindow::InstallMenuBar(ResIDT mbarID) {
    auto text = UResources::Get("MBAR", mbarID);
    if (!text) throw LException(err_NilPointer, "no menu bar resource MBAR " + std::to_string(mbarID));
    auto bar = std::make_unique<QMenuBar>();
    QMenu* menu = nullptr;
    static const QRegularExpression menuLine(R"re(^\s*menu\s+"([^"]*)"\s*$)re");
    static const QRegularExpression itemLine(
        R"re(^\s*item\s+"([^"]*)"\s+command=(-?\d+)(?:\s+shortcut="([^"]*)")?\s*$)re");
    for (const QString& line : QString::fromUtf8(*text).split('\n')) {
        // Everything from the first '#' is a comment, even inside quotes, so titles and shortcuts
        // cannot contain one.
        QString l = line.section('#', 0, 0);
        if (l.trimmed().isEmpty()) continue;
        if (auto m = menuLine.match(l); m.hasMatch()) {
            menu = bar->addMenu(m.captured(1));
        } else if (auto i = itemLine.match(l); i.hasMatch() && menu) {
            // For item "Quit" command=10 shortcut="Ctrl+Q" the captures are Quit, 10 and Ctrl+Q;
            // without a shortcut the third is empty.
            QAction* action = menu->addAction(i.captured(1));
            if (!i.captured(3).isEmpty()) action->setShortcut(QKeySequence(i.captured(3)));
            CommandT command = i.captured(2).toInt();
            // The command is captured by value, since the connection outlives this loop.
            QObject::connect(action, &QAction::triggered,
                             [this, command] { UEventLoop::CallProgram([&] { ProcessCommand(command); }); });
        } else {
            throw LException(err_NilPointer,
                             "MBAR " + std::to_string(mbarID) + ": cannot read the line \"" + l.toStdString() + "\"");
        }
    }
    // Only a bar read whole joins the window.
    bar->setParent(GetWidget());
    bar->setGeometry(0, 0, GetWidth(), kMenuBarHeight);
    // The parent widget owns the bar from here. It needs its own show, because Qt leaves a child
    // added to a visible window hidden.
    bar.release()->show();
}
