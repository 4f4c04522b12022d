#pragma once

// LControl: a pane with a value between a minimum and a maximum that
// broadcasts its value message.
//
// Resource data: the 'pane' record, then
//   control message=MSG value=0 min=0 max=0
//
// The framework tracks a click on an enabled control: ShowPressed(true)
// when the mouse goes down, ShowPressed(inside) while it moves,
// ShowPressed(false) when it is released, then OnClicked when it was
// released inside. Disabling the control while a click is tracked ends the
// click: ShowPressed(false), and no OnClicked.
#include "platform/framework/LBroadcaster.h"
#include "platform/framework/LPane.h"

class LControl : public LPane, public LBroadcaster {
public:
    LControl(const SPaneInfo& info, MessageT valueMessage, int32_t value, int32_t minValue, int32_t maxValue);
    explicit LControl(LStream* stream);

    int32_t GetValue() const { return mValue; }
    // Stores the value, kept within minimum and maximum; a change is
    // broadcast with the value message.
    virtual void SetValue(int32_t value);
    int32_t GetMinValue() const { return mMinValue; }
    int32_t GetMaxValue() const { return mMaxValue; }
    virtual void SetMinValue(int32_t value);
    virtual void SetMaxValue(int32_t value);

    MessageT GetValueMessage() const { return mValueMessage; }
    void SetValueMessage(MessageT message) { mValueMessage = message; }
    // Broadcasts the value message with a pointer to the value.
    virtual void BroadcastValueMessage();

    // Press feedback while a click is tracked.
    virtual void ShowPressed(bool inside);
    // The result of a click released inside: broadcasts the value message.
    virtual void OnClicked();

    // A click made by the program (the Escape key's button, for one): shows
    // the control pressed for 8 ticks, then goes through the click hooks.
    // Ignored on a disabled or inactive control.
    static constexpr int16_t kControlButtonPart = 10;
    void SimulateHotSpotClick(int16_t partCode);

    void EnableSelf() override;
    void DisableSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;

    void MouseDown(const Point& where) override;
    void MouseDragged(const Point& where) override;
    void MouseUp(const Point& where) override;
    bool IsTracking() const { return mTracking; }

protected:
    // Shows the stored value in the peer widget.
    virtual void ValueChanged() {}
    // Stores a value without broadcasting.
    void StoreValue(int32_t value);

private:
    bool Contains(const Point& p) const;

    MessageT mValueMessage = msg_Nothing;
    int32_t mValue = 0;
    int32_t mMinValue = 0;
    int32_t mMaxValue = 0;
    bool mTracking = false;
};
