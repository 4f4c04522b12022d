#pragma once

// Events the program sends to itself for recording only, never for
// execution: closing the main window and quitting. There is no recorder of
// them on this platform; a test can watch them through the hook.
#include <cstdint>
#include <functional>

#include "platform/framework/MacTypes.h"

namespace UAppleEvents {

constexpr uint32_t kCoreEventClass = FourCharCode("core");
constexpr uint32_t kAEClose = FourCharCode("clos");
constexpr uint32_t kAppleEventClass = FourCharCode("aevt");
constexpr uint32_t kAEQuitApplication = FourCharCode("quit");

void SendRecordingEvent(uint32_t eventClass, uint32_t eventID);

// Called with every event sent; an empty function removes it.
void SetRecordingHook(std::function<void(uint32_t eventClass, uint32_t eventID)> hook);

}  // namespace UAppleEvents
