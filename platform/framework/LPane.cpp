/*
 * Ties a pane's stored frame, visibility and enabling to its Qt widget: changes are pushed to the
 * widget, and the widget's paint and mouse events find their way back through a pointer kept as a
 * widget property. Each pane starts with a plain peer that a derived class may swap through
 * SetWidget. PutInside hands the pane to a view and the widget to the view's widget; a later swap
 * carries that parent over. Painting goes from the peer through PaintFromPeer to DrawSelf, with
 * mDrawing blocking nested draws.
 */
#include "platform/framework/LPane.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>

#include "platform/framework/LView.h"
#include "platform/framework/LWindow.h"
#include "platform/framework/UDrawing.h"
#include "platform/framework/UEventLoop.h"

namespace {

// Holds the pane's address as an integer; FromWidget must cast it back the same way.
constexpr const char* kPaneProperty = "qvPane";

// The vertical coordinate comes first in Point, and fractions are cut off.
Point ToPoint(const QPointF& p) { return Point{int16_t(p.y()), int16_t(p.x())}; }

// The peer of a pane that draws itself.
class PlainPeer : public QWidget {
public:
    PlainPeer() = default;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (LPane* pane = LPane::FromWidget(this)) pane->PaintFromPeer(painter);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        if (LPane* pane = LPane::FromWidget(this))
            UEventLoop::CallProgram([&] { pane->MouseDown(ToPoint(e->position())); });
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        if (LPane* pane = LPane::FromWidget(this))
            UEventLoop::CallProgram([&] { pane->MouseDragged(ToPoint(e->position())); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        if (LPane* pane = LPane::FromWidget(this))
            UEventLoop::CallProgram([&] { pane->MouseUp(ToPoint(e->position())); });
    }
};

}  // namespace

void ReadRecordTag(LStream& stream, uint32_t tag) {
    // The four bytes are consumed even when the tag does not match.
    if (stream.ReadU32() != tag) Throw_(err_NilPointer);
}

LPane::LPane(const SPaneInfo& info)
    : mPaneID(info.paneID),
      mWidth(info.width),
      mHeight(info.height),
      mLeft(info.left),
      mTop(info.top),
      mUserCon(info.userCon),
      mVisible(info.visible),
      mEnabled(info.enabled) {
    CreatePlainPeer();
    if (info.superView) PutInside(info.superView);
}

LPane::LPane(LStream* stream) {
    // The reads must follow the record's field order exactly, since the stream carries no field
    // names. The pane has no super view yet; that takes a later PutInside.
    LStream& s = *ThrowIfNil_(stream);
    ReadRecordTag(s, FourCharCode("pane"));
    mPaneID = s.ReadI32();
    mWidth = s.ReadI16();
    mHeight = s.ReadI16();
    mVisible = s.ReadU8() != 0;
    mEnabled = s.ReadU8() != 0;
    mLeft = s.ReadI32();
    mTop = s.ReadI32();
    mUserCon = s.ReadI32();
    CreatePlainPeer();
}

LPane::~LPane() {
    if (mSuperView) {
        // Leave the super view without being deleted again; this matters
        // when a constructor of a derived class throws.
        auto& subs = mSuperView->mSubPanes;
        auto it = std::find_if(subs.begin(), subs.end(), [this](const auto& p) { return p.get() == this; });
        if (it != subs.end()) {
            // The view's list owns the pane, so erasing the entry without releasing it first would
            // run this destructor a second time.
            it->release();
            subs.erase(it);
        }
    }
    // The QPointer is already null if Qt deleted the widget along with its parent, which prevents
    // a double delete.
    if (mWidget) {
        // The widget no longer reaches the pane, whose derived parts are gone.
        mWidget->setProperty(kPaneProperty, QVariant());
        delete mWidget.data();
    }
}

void LPane::CreatePlainPeer() { SetWidget(new PlainPeer); }

void LPane::SetWidget(QWidget* widget) {
    QWidget* old = mWidget.data();
    widget->setProperty(kPaneProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    if (old) {
        // The parent must be taken over before the old widget is deleted.
        widget->setParent(old->parentWidget());
        delete old;
    }
    mWidget = widget;
    ApplyGeometry();
    widget->setEnabled(mEnabled);
    // Showing a widget without a parent would open it as a window of its own, so a pane not yet in
    // a view waits for PutInside.
    if (widget->parentWidget()) widget->setVisible(mVisible);
}

LPane* LPane::FromWidget(const QWidget* widget) {
    if (!widget) return nullptr;
    QVariant v = widget->property(kPaneProperty);
    return v.isValid() ? reinterpret_cast<LPane*>(v.value<quintptr>()) : nullptr;
}

void LPane::ApplyGeometry() {
    if (!mWidget) return;
    // A widget without a parent counts as a window and only gets its size here; left and top take
    // effect once it has a parent.
    if (mWidget->isWindow()) {
        mWidget->resize(mWidth, mHeight);
    } else {
        mWidget->setGeometry(mLeft, mTop, mWidth, mHeight);
    }
}

LWindow* LPane::GetWindow() const {
    const LPane* p = this;
    while (p->mSuperView) p = p->mSuperView;
    // Gives null when the outermost pane is not a window, as for a pane not yet placed.
    return dynamic_cast<LWindow*>(const_cast<LPane*>(p));
}

void LPane::PutInside(LView* view) {
    // A pane can be placed only once; moving it to a second view throws.
    if (!view || mSuperView) Throw_(err_AssertionFailed);
    view->mSubPanes.emplace_back(this);
    mSuperView = view;
    mWidget->setParent(view->GetWidget());
    // The widget now has a parent, so left and top apply. Qt hides a widget when its parent
    // changes, which is why visibility is set last.
    ApplyGeometry();
    mWidget->setVisible(mVisible);
}

LPane* LPane::FindPaneByID(PaneIDT id) { return id == mPaneID ? this : nullptr; }

void LPane::Show() {
    mVisible = true;
    if (mWidget) mWidget->show();
}

void LPane::Hide() {
    mVisible = false;
    if (mWidget) mWidget->hide();
}

void LPane::Enable() {
    if (mEnabled) return;
    mEnabled = true;
    if (mWidget) mWidget->setEnabled(true);
    EnableSelf();
}

void LPane::Disable() {
    if (!mEnabled) return;
    mEnabled = false;
    if (mWidget) mWidget->setEnabled(false);
    DisableSelf();
}

bool LPane::IsActive() const {
    LWindow* w = GetWindow();
    return w && w->IsWindowActive();
}

void LPane::WindowActivated(bool active) {
    if (active)
        ActivateSelf();
    else
        DeactivateSelf();
}

void LPane::Draw() {
    // Nothing is lost for a hidden widget, as Qt paints it when it is shown.
    if (mDrawing || !mWidget || !mWidget->isVisible()) return;
    mWidget->repaint();
}

void LPane::Refresh() {
    if (mWidget) mWidget->update();
}

void LPane::PaintFromPeer(QPainter& painter) {
    if (mDrawing) return;
    mDrawing = true;
    {
        // The inner block ends the port before mDrawing is cleared, so no new draw starts while
        // this one still holds the painter.
        StPortDrawing port(painter);
        UEventLoop::CallProgram([this] { DrawSelf(); });
    }
    mDrawing = false;
}

StringPtr LPane::GetDescriptor(Str255 outText) const {
    // A length byte of 0 makes an empty Pascal string; a plain pane has no text.
    outText[0] = 0;
    return outText;
}

void LPane::SetDescriptor(ConstStringPtr) {}

std::string LPane::GetDescriptorText() const {
    Str255 text;
    // Goes through the virtual call, so a derived pane's own text is returned.
    GetDescriptor(text);
    return std::string(PStringView(text));
}

// Height comes before width: a pane 100 wide and 20 high gives 0, 0, 20, 100.
void LPane::CalcLocalFrameRect(Rect& frame) const { frame = Rect{0, 0, mHeight, mWidth}; }

void LPane::PlaceInSuperFrameAt(int32_t left, int32_t top) {
    mLeft = left;
    mTop = top;
    ApplyGeometry();
}

void LPane::ResizeFrameTo(int16_t width, int16_t height) {
    mWidth = width;
    mHeight = height;
    ApplyGeometry();
}

QImage LPane::RenderImage() const {
    if (!mWidget) return QImage();
    // Taken from the window, so that what shows through the pane is there.
    QWidget* top = mWidget->window();
    // The pane's corner in window coordinates, found through all the views between them.
    QRect area(mWidget->mapTo(top, QPoint(0, 0)), mWidget->size());
    return top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

void LPane::MouseDown(const Point&) {}
void LPane::MouseDragged(const Point&) {}
void LPane::MouseUp(const Point&) {}
