#pragma once

// The framework's standard controls, each on a real Qt widget so that the
// program looks and behaves like a desktop program of its platform.
#include <functional>
#include <memory>

#include "platform/framework/LControl.h"
#include "platform/framework/UMenus.h"
#include "platform/framework/UResources.h"

// A push button. Resource data: 'pane', 'control', then
//   text "Title" traits=0
class LPushButton : public LControl {
public:
    LPushButton(const SPaneInfo& info, MessageT valueMessage, std::string_view title);
    explicit LPushButton(LStream* stream);

    StringPtr GetDescriptor(Str255 outText) const override;
    void SetDescriptor(ConstStringPtr text) override;
    void ShowPressed(bool inside) override;
    // A click as the user makes it, through the Qt button.
    void Click();

private:
    void MakeButton();
    LStr255 mTitle;
};

// A popup button: a control whose value is the number of its chosen menu
// item (0 when none). It broadcasts on every choice of the user, the
// current item included, and never when the program sets the value.
// Resource data: 'pane', 'control', then
//   menu "First" "Second"
class LPopupButton : public LControl {
public:
    explicit LPopupButton(LStream* stream);
    LPopupButton(const SPaneInfo& info, MessageT valueMessage);

    MenuHandle GetMacMenuH() const { return mMenu.get(); }
    // Value range from the item count: 1 to the count, or 0 to 0 when
    // the menu is empty.
    void SetMenuMinMax();

    // Sets the value without broadcasting.
    void SetValue(int32_t value) override;

    // Tracks a click: shows the menu and, when the user chooses an item,
    // sets the value to it. True when an item was chosen.
    virtual bool TrackClick(const Point& where, uint16_t modifiers);
    // A user's click on the popup: TrackClick, then OnClicked (the value
    // message) after a choice.
    void ClickPopup();

    // Tests answer the menu here instead of a person: the function returns
    // the chosen item, or 0 for none. An empty function restores the menu.
    static void SetChoiceResponder(std::function<int16_t(LPopupButton&)> responder);

protected:
    void ValueChanged() override;

private:
    void MakePopup();
    void SyncWidget();
    std::unique_ptr<MenuRecord> mMenu;
};

// A line of plain text. Resource data: 'pane', then
//   text "Text" traits=ID
class LStaticText : public LPane {
public:
    explicit LStaticText(LStream* stream);
    LStaticText(const SPaneInfo& info, std::string_view text, ResIDT traitsID);

    StringPtr GetDescriptor(Str255 outText) const override;
    void SetDescriptor(ConstStringPtr text) override;

private:
    void MakeLabel(ResIDT traitsID);
    LStr255 mText;
};

// A progress bar, determinate (minimum to maximum) or indeterminate.
// Resource data: 'pane', 'control' (value, min, max), then
//   progress indeterminate=1
class LProgressBar : public LControl {
public:
    explicit LProgressBar(LStream* stream);

    void SetIndeterminateFlag(bool indeterminate, bool startNow = true);
    bool IsIndeterminate() const { return mIndeterminate; }

protected:
    void ValueChanged() override;

private:
    bool mIndeterminate = false;
};

// A picture ('PICT') in a pane. Resource data: 'pane', then
//   data i16 PICTUREID
// A picture id without a picture draws nothing.
class LIconPane : public LPane {
public:
    explicit LIconPane(LStream* stream);
    void DrawSelf() override;
    ResIDT GetIconID() const { return mIconID; }

private:
    ResIDT mIconID = 0;
};
