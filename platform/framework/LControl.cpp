/*
 * Turns mouse tracking and value changes into broadcasts of one value message. A press sets
 * mTracking, dragging only updates the pressed look, and a release inside reaches OnClicked, which
 * a simulated click also calls. StoreValue is the one path that clamps a new value and tells the
 * peer widget.
 */
#include "platform/framework/LControl.h"

#include <QThread>
#include <algorithm>

LControl::LControl(const SPaneInfo& info, MessageT valueMessage, int32_t value, int32_t minValue, int32_t maxValue)
    : LPane(info), mValueMessage(valueMessage), mValue(value), mMinValue(minValue), mMaxValue(maxValue) {}

LControl::LControl(LStream* stream) : LPane(stream) {
    ReadRecordTag(*stream, FourCharCode("ctrl"));
    mValueMessage = stream->ReadI32();
    mValue = stream->ReadI32();
    mMinValue = stream->ReadI32();
    mMaxValue = stream->ReadI32();
}

void LControl::StoreValue(int32_t value) {
    // std::clamp needs its low bound not above its high one; with minimum 5 and maximum 0 the
    // value becomes 5.
    mValue = std::clamp(value, mMinValue, std::max(mMinValue, mMaxValue));
    ValueChanged();
}

void LControl::SetValue(int32_t value) {
    int32_t old = mValue;
    StoreValue(value);
    // Compared after clamping: at a maximum of 10, setting 15 over 10 sends nothing.
    if (mValue != old) BroadcastValueMessage();
}

void LControl::SetMinValue(int32_t value) {
    mMinValue = value;
    // Pulls the value into the new range without a message.
    StoreValue(mValue);
}

void LControl::SetMaxValue(int32_t value) {
    mMaxValue = value;
    StoreValue(mValue);
}

void LControl::BroadcastValueMessage() {
    int32_t value = mValue;
    BroadcastMessage(mValueMessage, &value);
}

void LControl::ShowPressed(bool) {}

void LControl::OnClicked() { BroadcastValueMessage(); }

void LControl::SimulateHotSpotClick(int16_t) {
    if (!IsEnabled() || !IsActive()) return;
    ShowPressed(true);
    // 8 ticks of 1/60 second, 133 ms in whole numbers; the calling thread blocks meanwhile.
    QThread::msleep(8 * 1000 / 60);
    ShowPressed(false);
    OnClicked();
}

void LControl::EnableSelf() { Refresh(); }
void LControl::DisableSelf() {
    // A disabled widget gets no release: the click in progress ends here,
    // unpressed and without a result.
    if (mTracking) {
        mTracking = false;
        ShowPressed(false);
    }
    Refresh();
}
void LControl::ActivateSelf() { Refresh(); }
void LControl::DeactivateSelf() { Refresh(); }

bool LControl::Contains(const Point& p) const { return p.h >= 0 && p.v >= 0 && p.h < GetWidth() && p.v < GetHeight(); }

void LControl::MouseDown(const Point&) {
    if (!IsEnabled()) return;
    mTracking = true;
    ShowPressed(true);
}

void LControl::MouseDragged(const Point& where) {
    if (mTracking) ShowPressed(Contains(where));
}

void LControl::MouseUp(const Point& where) {
    if (!mTracking) return;
    // Cleared before OnClicked, so a handler that disables the control does not end the click
    // twice.
    mTracking = false;
    bool inside = Contains(where);
    ShowPressed(false);
    if (inside) OnClicked();
}
