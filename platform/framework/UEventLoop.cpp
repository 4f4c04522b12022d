#include "platform/framework/UEventLoop.h"

#include <QApplication>
#include <QEvent>
#include <QStringDecoder>
#include <QWidget>
#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/framework/LWindow.h"

namespace {

UEventLoop::UncaughtHandler& Handler() {
    static UEventLoop::UncaughtHandler handler;
    return handler;
}

std::vector<LWindow*>& ModalStack() {
    static std::vector<LWindow*> stack;
    return stack;
}

// Drops user input aimed at a window of the framework below the topmost
// modal window. Windows that are not the framework's (alerts, menus) pass:
// they are modal themselves or belong to the modal window.
class ModalFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Close:
        case QEvent::ShortcutOverride: break;
        default: return false;
        }
        LWindow* top = UEventLoop::TopModal();
        if (!top || !obj->isWidgetType()) return false;
        QWidget* target = static_cast<QWidget*>(obj)->window();
        LWindow* owner = LWindow::FromWidget(target);
        return owner != nullptr && owner != top;
    }
};

}  // namespace

namespace UEventLoop {

void SetUncaughtHandler(UncaughtHandler handler) { Handler() = std::move(handler); }

void ReportUncaught(std::exception_ptr e) {
    if (Handler()) {
        Handler()(e);
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        qWarning("Exception caught by the event loop: %s", ex.what());
    } catch (...) {
        qWarning("Unknown exception caught by the event loop");
    }
}

void PushModal(LWindow* window) {
    static ModalFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new ModalFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
    PopModal(window);
    ModalStack().push_back(window);
}

void PopModal(LWindow* window) {
    auto& stack = ModalStack();
    stack.erase(std::remove(stack.begin(), stack.end(), window), stack.end());
}

LWindow* TopModal() {
    // A modal window that is not shown blocks nothing.
    auto& stack = ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if ((*it)->GetWidget() && (*it)->GetWidget()->isVisible()) return *it;
    }
    return nullptr;
}

}  // namespace UEventLoop

namespace {
std::function<uint32_t()>& TickSource() {
    static std::function<uint32_t()> source;
    return source;
}
}  // namespace

uint32_t TickCount() {
    if (TickSource()) return TickSource()();
    // The coarse clock steps every few milliseconds, far finer than a tick,
    // and costs a third of the precise one: the progress dialog asks for the
    // time before every block of a transfer.
    auto milliseconds = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
        return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    static const int64_t start = milliseconds();
    return uint32_t((milliseconds() - start) * 60 / 1000);
}

void SetTickCountSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }

QString ToDisplayText(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError()) return text;
    return FromLatin1Text(bytes);
}

QString FromLatin1Text(std::string_view bytes) { return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())); }
