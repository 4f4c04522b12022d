/*
 * Passes each event's class and ID to one replaceable hook held in a function-local static; with
 * no hook set, sending does nothing.
 */
#include "platform/framework/UAppleEvents.h"

namespace UAppleEvents {

namespace {
std::function<void(uint32_t, uint32_t)>& Hook() {
    static std::function<void(uint32_t, uint32_t)> hook;
    return hook;
}
}  // namespace

void SendRecordingEvent(uint32_t eventClass, uint32_t eventID) {
    if (Hook()) Hook()(eventClass, eventID);
}

void SetRecordingHook(std::function<void(uint32_t, uint32_t)> hook) { Hook() = std::move(hook); }

}  // namespace UAppleEvents
