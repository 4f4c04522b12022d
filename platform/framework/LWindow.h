#pragma once

// LWindow: a top-level window built from a window resource ('PPob') and a
// commander in the chain of command.
//
// Resource data: the 'pane' record (its size is the window's), then
//   window title="Title" modal=0
//
// The window resource names its panes by class id (see UReanimator.h).
// Windows made by CreateWindow belong to the framework until they close.
#include <memory>
#include <vector>

#include "platform/framework/LCommander.h"
#include "platform/framework/LView.h"

class LWindow : public LView, public LCommander {
public:
    explicit LWindow(LStream* stream);
    ~LWindow() override;

    // Builds the window of a resource with its panes; their finish-create
    // hooks run before the window's. A missing resource, or one that is no
    // window, raises the nil-pointer exception.
    static LWindow* CreateWindow(ResIDT id, LCommander* superCommander);
    // The same, but the caller owns the window (modal dialog handlers).
    static std::unique_ptr<LWindow> CreateOwnedWindow(ResIDT id, LCommander* superCommander);
    // Destroys every window the framework owns.
    static void DisposeAllWindows();
    static std::vector<LWindow*> FrameworkWindows();
    // The window whose peer is this top-level widget, or null.
    static LWindow* FromWidget(const QWidget* widget);

    void Show();
    void Hide();
    void Select();
    bool IsWindowActive() const { return mActive; }
    void Activate();
    void Deactivate();

    // The user asked to close the window (close box, window manager). A
    // modal window ignores it; others close.
    virtual void RequestClose();
    // Closes the window: hidden now, destroyed after the current event when
    // the framework owns it.
    virtual void Close();

    bool IsModal() const { return mModal; }
    void SetModal(bool modal);

    StringPtr GetDescriptor(Str255 outText) const override;
    void SetDescriptor(ConstStringPtr text) override;

    // Brings what was drawn and marked for drawing to the screen now.
    void UpdatePort();

    // Gives the window the menu bar of an 'MBAR' resource, along its top
    // edge (panes of such a window start below kMenuBarHeight):
    //   menu "File"
    //   item "Quit" command=10 shortcut="Ctrl+Q"
    // Choosing an item sends its command along the window's chain of
    // command. A missing resource raises the nil-pointer exception.
    static constexpr int16_t kMenuBarHeight = 24;
    void InstallMenuBar(ResIDT mbarID);

private:
    LStr255 mTitle;
    bool mModal = false;
    bool mActive = false;
};

// A window with dialog buttons; built like a window, modal.
class LDialogBox : public LWindow {
public:
    explicit LDialogBox(LStream* stream) : LWindow(stream) { SetModal(true); }
};
