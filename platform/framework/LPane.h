#pragma once

// LPane: a rectangle of a window that draws itself and takes clicks. Each
// pane owns one Qt widget, its peer, which hands painting and mouse events
// to the pane's hooks; standard controls use real Qt widgets as peers.
//
// Resource data of a pane (the 'pane' record of a window resource):
//   pane id=ID width=W height=H left=X top=Y visible=1 enabled=1 refcon=0
#include <QPointer>
#include <QWidget>
#include <string>

#include "platform/framework/LException.h"
#include "platform/framework/LStream.h"
#include "platform/framework/LString.h"
#include "platform/framework/MacTypes.h"

class QImage;
class QPainter;
class LView;
class LWindow;

class LPane {
public:
    explicit LPane(const SPaneInfo& info);
    explicit LPane(LStream* stream);
    virtual ~LPane();
    LPane(const LPane&) = delete;
    LPane& operator=(const LPane&) = delete;

    PaneIDT GetPaneID() const { return mPaneID; }
    void SetPaneID(PaneIDT id) { mPaneID = id; }
    int32_t GetUserCon() const { return mUserCon; }

    LView* GetSuperView() const { return mSuperView; }
    LWindow* GetWindow() const;
    // Puts the pane into a view, which takes ownership of it.
    void PutInside(LView* view);

    // Runs once after the pane and all panes inside it were created.
    virtual void FinishCreate() {}

    virtual LPane* FindPaneByID(PaneIDT id);

    void Show();
    void Hide();
    bool IsVisible() const { return mVisible; }

    void Enable();
    void Disable();
    bool IsEnabled() const { return mEnabled; }
    // Active while its window is the active window.
    bool IsActive() const;

    // The state hooks, after the state has changed.
    virtual void EnableSelf() {}
    virtual void DisableSelf() {}
    virtual void ActivateSelf() {}
    virtual void DeactivateSelf() {}

    // Draws the pane at once. A draw asked for while this pane is drawing
    // is dropped, so a draw hook that changes the pane cannot recurse.
    void Draw();
    // Marks the pane for drawing with the next update.
    void Refresh();
    // The drawing hook, on the current port (see UDrawing.h).
    virtual void DrawSelf() {}
    bool IsDrawing() const { return mDrawing; }

    virtual StringPtr GetDescriptor(Str255 outText) const;
    virtual void SetDescriptor(ConstStringPtr text);
    std::string GetDescriptorText() const;
    void SetDescriptorText(std::string_view text) { SetDescriptor(LStr255(text)); }

    // The frame in the pane's own coordinates: (0, 0) to (width, height).
    void CalcLocalFrameRect(Rect& frame) const;
    int16_t GetWidth() const { return mWidth; }
    int16_t GetHeight() const { return mHeight; }
    int32_t GetLeft() const { return mLeft; }
    int32_t GetTop() const { return mTop; }
    void PlaceInSuperFrameAt(int32_t left, int32_t top);
    void ResizeFrameTo(int16_t width, int16_t height);

    QWidget* GetWidget() const { return mWidget; }
    // The pane as drawn now, with the panes inside it.
    QImage RenderImage() const;

    // The pane of a peer widget, or null.
    static LPane* FromWidget(const QWidget* widget);

    // Mouse events of the peer, in local coordinates.
    virtual void MouseDown(const Point& where);
    virtual void MouseDragged(const Point& where);
    virtual void MouseUp(const Point& where);

    // Called by the peer to draw the pane with a painter.
    void PaintFromPeer(QPainter& painter);

protected:
    // Gives the pane another peer widget: standard controls put their Qt
    // widget in place of the plain one. Place, parent, visibility and
    // enabling are carried over.
    void SetWidget(QWidget* widget);
    // Called after the active state of the window changed.
    virtual void WindowActivated(bool active);

private:
    friend class LView;
    friend class LWindow;
    void CreatePlainPeer();
    void ApplyGeometry();

    PaneIDT mPaneID = 0;
    int16_t mWidth = 0;
    int16_t mHeight = 0;
    int32_t mLeft = 0;
    int32_t mTop = 0;
    int32_t mUserCon = 0;
    bool mVisible = true;
    bool mEnabled = true;
    bool mDrawing = false;
    LView* mSuperView = nullptr;
    QPointer<QWidget> mWidget;
};

// Reads the four-character tag of a resource record and checks it.
void ReadRecordTag(LStream& stream, uint32_t tag);
