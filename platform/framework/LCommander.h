#pragma once

// The chain of command: commands and key presses go to a commander, and
// what it does not handle goes on to its super commander. The links do not
// own; a commander leaves the chain when it is destroyed.
#include <cstdint>
#include <vector>

#include "platform/framework/MacTypes.h"

// A key press as the program sees it: the character code in the low byte
// of message, the virtual key code in the next.
struct EventRecord {
    uint16_t what = 0;
    uint32_t message = 0;
    uint32_t when = 0;
    Point where;
    uint16_t modifiers = 0;
};
constexpr uint16_t keyDown = 3;
constexpr uint32_t charCodeMask = 0x000000FF;
constexpr uint32_t keyCodeMask = 0x0000FF00;
constexpr uint8_t char_Escape = 0x1B;
constexpr uint8_t vkey_Escape = 0x35;

class LCommander {
public:
    explicit LCommander(LCommander* super = nullptr);
    virtual ~LCommander();
    LCommander(const LCommander&) = delete;
    LCommander& operator=(const LCommander&) = delete;

    LCommander* GetSuperCommander() const { return mSuper; }
    void SetSuperCommander(LCommander* super);
    const std::vector<LCommander*>& GetSubCommanders() const { return mSubs; }

    // Handles a command or hands it to the super commander; true when some
    // commander of the chain handled it.
    virtual bool ObeyCommand(CommandT command, void* ioParam);
    bool ProcessCommand(CommandT command, void* ioParam = nullptr) { return ObeyCommand(command, ioParam); }

    // Handles a key press or hands it on; true when handled.
    virtual bool HandleKeyPress(const EventRecord& event);

    // Whether a sub commander (a window about to close) may leave.
    virtual bool AllowSubRemoval(LCommander*) { return true; }

private:
    LCommander* mSuper = nullptr;
    std::vector<LCommander*> mSubs;
};
