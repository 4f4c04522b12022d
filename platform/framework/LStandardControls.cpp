/*
 * Puts the framework's controls on Qt widgets. The stream constructors read their record in a
 * fixed order after the base class has read its part; all but the icon pane then build a widget
 * that shows the state held by the control. User actions come back through
 * UEventLoop::CallProgram: a push button's click goes to OnClicked, a popup's goes through
 * ClickPopup and TrackClick first. A popup's items live in a MenuRecord whose changed callback
 * refills the combo box, so menu and value decide what the box shows, not the reverse.
 */
#include "platform/framework/LStandardControls.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "platform/framework/UDrawing.h"
#include "platform/framework/UEventLoop.h"

// ---- push button

namespace {

// One responder shared by all popups, created on first use. While it is empty, TrackClick shows a
// real menu.
std::function<int16_t(LPopupButton&)>& ChoiceResponder() {
    static std::function<int16_t(LPopupButton&)> responder;
    return responder;
}

Qt::Alignment AlignmentOf(int16_t justification) {
    switch (justification) {
    case teCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case teFlushRight: return Qt::AlignRight | Qt::AlignVCenter;
    // Any other value, known or not, aligns left.
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Buttons and menu items read '&' as a shortcut mark; shown texts are
// plain, so it is doubled.
QString Literal(const QString& text) {
    QString t = text;
    return t.replace('&', "&&");
}

// The combo box only displays the current choice. Its own list never opens, because showPopup is
// replaced by the pane's menu, and so Qt cannot change the index by itself.
class PopupPeer : public QComboBox {
public:
    explicit PopupPeer(LPopupButton* pane) : mPane(pane) {}
    void showPopup() override {
        UEventLoop::CallProgram([this] { mPane->ClickPopup(); });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Only opening the menu; arrows must not change the choice behind
        // the program's back.
        if (e->key() == Qt::Key_Space || ((e->modifiers() & Qt::AltModifier) && e->key() == Qt::Key_Down)) {
            showPopup();
            return;
        }
        // An ignored key goes on to the parent widget, so the window can still handle it.
        e->ignore();
    }
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }

private:
    LPopupButton* mPane;
};

}  // namespace

LPushButton::LPushButton(const SPaneInfo& info, MessageT valueMessage, std::string_view title)
    : LControl(info, valueMessage, 0, 0, 0), mTitle(title) {
    MakeButton();
}

LPushButton::LPushButton(LStream* stream) : LControl(stream) {
    ReadRecordTag(*stream, FourCharCode("text"));
    mTitle = stream->ReadPString();
    // The value is dropped but must be read, or the marker would stay inside this record.
    stream->ReadI16();  // text traits: the platform's button font is used
    MakeButton();
}

void LPushButton::MakeButton() {
    auto* button = new QPushButton(Literal(ToDisplayText(mTitle.View())));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, [this] { UEventLoop::CallProgram([this] { OnClicked(); }); });
    SetWidget(button);
}

StringPtr LPushButton::GetDescriptor(Str255 outText) const { return mTitle.CopyTo(outText); }

void LPushButton::SetDescriptor(ConstStringPtr text) {
    mTitle = LStr255(text);
    static_cast<QPushButton*>(GetWidget())->setText(Literal(ToDisplayText(mTitle.View())));
}

void LPushButton::ShowPressed(bool inside) {
    auto* button = static_cast<QPushButton*>(GetWidget());
    button->setDown(inside);
    // Draws the new state at once, without waiting for the event loop to deliver a paint event.
    if (button->isVisible()) button->repaint();
}

// Qt ignores this on a disabled button, as it does a mouse click.
void LPushButton::Click() { static_cast<QPushButton*>(GetWidget())->click(); }

// ---- popup button

LPopupButton::LPopupButton(LStream* stream) : LControl(stream), mMenu(std::make_unique<MenuRecord>()) {
    ReadRecordTag(*stream, FourCharCode("menu"));
    uint16_t count = stream->ReadU16();
    // The items are stored before MakePopup, whose SyncWidget copies them into the combo box.
    for (uint16_t i = 0; i < count; ++i) mMenu->items.push_back(ToDisplayText(stream->ReadPString()));
    MakePopup();
}

LPopupButton::LPopupButton(const SPaneInfo& info, MessageT valueMessage)
    : LControl(info, valueMessage, 0, 0, 0), mMenu(std::make_unique<MenuRecord>()) {
    MakePopup();
}

void LPopupButton::MakePopup() {
    // The widget has to be set first, because SyncWidget works on GetWidget().
    SetWidget(new PopupPeer(this));
    mMenu->changed = [this] { SyncWidget(); };
    SyncWidget();
}

// Rebuilds the whole combo box from the menu and the value. Values count from 1 and Qt's indexes
// from 0: with three items, value 2 selects index 1, while 0 or 4 gives -1, which shows no item.
void LPopupButton::SyncWidget() {
    auto* combo = static_cast<QComboBox*>(GetWidget());
    // Clearing and filling change the current index; the blocker keeps the box from signalling
    // that as a choice.
    QSignalBlocker block(combo);
    combo->clear();
    for (const QString& item : mMenu->items) combo->addItem(item);
    int32_t v = GetValue();
    combo->setCurrentIndex(v >= 1 && v <= CountMenuItems(mMenu.get()) ? v - 1 : -1);
}

void LPopupButton::SetMenuMinMax() {
    int16_t count = CountMenuItems(mMenu.get());
    SetMinValue(count > 0 ? 1 : 0);
    SetMaxValue(count);
}

void LPopupButton::SetValue(int32_t value) { StoreValue(value); }

void LPopupButton::ValueChanged() {
    if (GetWidget()) SyncWidget();
}

// The choice comes from the responder or from a menu run here until it closes. Choosing the item
// that is already current also returns true, so ClickPopup reports it like any other.
bool LPopupButton::TrackClick(const Point&, uint16_t) {
    if (!IsEnabled()) return false;
    int16_t choice = 0;
    if (ChoiceResponder()) {
        choice = ChoiceResponder()(*this);
    } else {
        QMenu menu;
        for (int16_t i = 1; i <= CountMenuItems(mMenu.get()); ++i) {
            QAction* a = menu.addAction(Literal(GetMenuItemText(mMenu.get(), i)));
            a->setCheckable(true);
            a->setChecked(i == GetValue());
            // The item number travels with the action, so the choice is found without comparing
            // texts, which may repeat.
            a->setData(int(i));
        }
        QWidget* w = GetWidget();
        // Opens at the lower left corner of the control. A menu closed without a choice returns
        // null and leaves choice at 0.
        if (QAction* chosen = menu.exec(w->mapToGlobal(QPoint(0, w->height()))))
            choice = int16_t(chosen->data().toInt());
    }
    // Covers both "nothing chosen" and a responder's number outside the menu; the value then stays
    // as it was.
    if (choice < 1 || choice > CountMenuItems(mMenu.get())) return false;
    SetValue(choice);
    return true;
}

void LPopupButton::ClickPopup() {
    if (TrackClick(Point{}, 0)) OnClicked();
}

void LPopupButton::SetChoiceResponder(std::function<int16_t(LPopupButton&)> responder) {
    ChoiceResponder() = std::move(responder);
}

// ---- static text

LStaticText::LStaticText(LStream* stream) : LPane(stream) {
    ReadRecordTag(*stream, FourCharCode("text"));
    mText = stream->ReadPString();
    MakeLabel(stream->ReadI16());
}

LStaticText::LStaticText(const SPaneInfo& info, std::string_view text, ResIDT traitsID) : LPane(info), mText(text) {
    MakeLabel(traitsID);
}

void LStaticText::MakeLabel(ResIDT traitsID) {
    auto* label = new QLabel;
    // Keeps Qt from taking text that looks like markup for rich text.
    label->setTextFormat(Qt::PlainText);
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(traitsID, traits);
    // With ID 0 the label keeps its own font; the alignment below still comes from the traits
    // record.
    if (traitsID != 0) label->setFont(UTextTraits::FontFor(traits, QFont()));
    label->setAlignment(AlignmentOf(traits.justification));
    label->setText(ToDisplayText(mText.View()));
    SetWidget(label);
}

StringPtr LStaticText::GetDescriptor(Str255 outText) const { return mText.CopyTo(outText); }

void LStaticText::SetDescriptor(ConstStringPtr text) {
    mText = LStr255(text);
    static_cast<QLabel*>(GetWidget())->setText(ToDisplayText(mText.View()));
}

// ---- progress bar

LProgressBar::LProgressBar(LStream* stream) : LControl(stream) {
    ReadRecordTag(*stream, FourCharCode("prog"));
    mIndeterminate = stream->ReadU8() != 0;
    auto* bar = new QProgressBar;
    bar->setTextVisible(false);
    SetWidget(bar);
    ValueChanged();
}

void LProgressBar::SetIndeterminateFlag(bool indeterminate, bool) {
    mIndeterminate = indeterminate;
    ValueChanged();
}

void LProgressBar::ValueChanged() {
    auto* bar = static_cast<QProgressBar*>(GetWidget());
    if (!bar) return;
    if (mIndeterminate) {
        // Qt shows a busy indicator when minimum and maximum are both 0.
        bar->setRange(0, 0);
    } else {
        // The range goes first, because Qt ignores a value outside the current one. A maximum
        // below the minimum is raised to it: 5 to 3 becomes 5 to 5.
        bar->setRange(GetMinValue(), std::max(GetMinValue(), GetMaxValue()));
        bar->setValue(GetValue());
    }
}

// ---- icon pane

LIconPane::LIconPane(LStream* stream) : LPane(stream), mIconID(stream->ReadI16()) {}

void LIconPane::DrawSelf() {
    Rect frame;
    CalcLocalFrameRect(frame);
    DrawPicture(GetPicture(mIconID), frame);
}
