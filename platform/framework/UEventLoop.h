#pragma once

// What the framework's event loop gives every part of the program: calls
// from Qt into the program that never let an exception through, the tick
// count, and the blocking of other windows while a modal dialog runs.
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>

class QWidget;
class QString;
class LWindow;

namespace UEventLoop {

// Reports an exception that reached the event loop. The default writes a
// warning; tests replace it to see what was caught.
using UncaughtHandler = std::function<void(std::exception_ptr)>;
void SetUncaughtHandler(UncaughtHandler handler);
void ReportUncaught(std::exception_ptr e);

// Runs program code on behalf of Qt: whatever it throws stops here, as it
// would in the framework's event loop, and never unwinds through Qt.
template <typename F>
void CallProgram(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        ReportUncaught(std::current_exception());
    }
}

// Modal windows, innermost last. While one is shown, mouse, key and close
// events for every other window of the framework are dropped. TopModal is
// the innermost one shown.
void PushModal(LWindow* window);
void PopModal(LWindow* window);
LWindow* TopModal();

}  // namespace UEventLoop

// Sixtieths of a second since the program started, monotonic. Tests set
// their own clock; an empty function restores the real one.
uint32_t TickCount();
void SetTickCountSource(std::function<uint32_t()> source);

// Display text from the bytes the program handles: UTF-8 when the bytes
// are valid UTF-8, Latin-1 otherwise (card names are Latin-1).
QString ToDisplayText(std::string_view bytes);
QString FromLatin1Text(std::string_view bytes);
