/*
 * Runs the open and save dialogs on Qt's own file dialog and reports their course to the program's
 * callback. RunDialog sets up a FileDialog, wraps it in a RunningDialog, sends customize and
 * start, and then blocks in exec while Qt's signals and the custom area's paint and resize events
 * are passed on as further selectors. Accepting goes through FileDialog::done, which can refuse a
 * choice, and terminate follows once exec returns. Host paths become FSSpecs through
 * SpecOfHostPath, both for the callback's queries and for the reply. The one state shared between
 * dialogs is the test responder.
 */
#include "platform/framework/UNavServices.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include "platform/filemanager/FileManager.h"
#include "platform/framework/UDrawing.h"
#include "platform/framework/UEventLoop.h"

namespace {

// Made on first use and returned by reference, so that SetTestResponder and RunDialog work on the
// same function. An empty function means that a person operates the dialog.
std::function<void(NavDialog&)>& Responder() {
    static std::function<void(NavDialog&)> responder;
    return responder;
}

// Rect holds four edges, QRect a corner and a size: left 200, top 2, right 400, bottom 22 becomes
// 200, 2, 200, 20.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The item a host path names, as the File Manager names it: on the most
// specific volume that holds it. A save dialog's file need not exist.
OSErr SpecOfHostPath(const QString& hostPath, bool mayBeMissing, FM::FSSpec& spec) {
    FM::VolumeRef volume = 0;
    std::string fullPath;
    if (OSErr err = FM::HostPathToFullPath(hostPath.toStdString(), volume, fullPath); err != FM::noErr) return err;
    // Only fnfErr is forgiven, and only with mayBeMissing; other errors reach the caller in both
    // cases. A save caller goes on to use the spec after that forgiven error, so it relies on
    // MakeFSSpec having filled it in.
    const OSErr err = FM::MakeFSSpec(volume, FM::kRootFolderID, fullPath, spec);
    return err == FM::fnfErr && mayBeMissing ? FM::noErr : err;
}

// The control belongs to the custom area as its Qt child. A CustomItem only points to it, so
// copying or dropping one leaves the widget alone.
struct CustomItem {
    int16_t kind = kUserDialogItem;
    Rect box;
    QWidget* control = nullptr;  // a label or a popup; none for a user item
};

// One line of a 'DITL' text; nothing when it cannot be read.
std::optional<CustomItem> ParseItem(const QString& line, QWidget* area) {
    // The pattern must match the whole line, with the keys in this order. Captures 2 to 5 are
    // left, top, width and height; capture 6 holds all the quoted menu entries as one piece, split
    // up further below.
    static const QRegularExpression itemLine(
        R"re(^\s*item\s+(static|user|popup)\s+left=(\d+)\s+top=(\d+)\s+width=(\d+)\s+height=(\d+)(?:\s+menu((?:\s+"[^"]*")+))?\s*$)re");
    const QRegularExpressionMatch m = itemLine.match(line);
    if (!m.hasMatch()) return std::nullopt;
    CustomItem item;
    const int left = m.captured(2).toInt(), top = m.captured(3).toInt();
    // Rect is filled as top, left, bottom, right, so the sizes are added to the origin: left=200
    // top=2 width=200 height=24 gives 2, 200, 26, 400.
    item.box =
        Rect{int16_t(top), int16_t(left), int16_t(top + m.captured(5).toInt()), int16_t(left + m.captured(4).toInt())};
    const QString kind = m.captured(1);
    if (kind == "static") {
        auto* label = new QLabel(area);
        // Without this QLabel would guess the format, and a text that looks like markup would be
        // shown as rich text.
        label->setTextFormat(Qt::PlainText);
        item.control = label;
    } else if (kind == "popup") {
        auto* popup = new QComboBox(area);
        static const QRegularExpression quoted(R"re("([^"]*)")re");
        for (auto it = quoted.globalMatch(m.captured(6)); it.hasNext();) popup->addItem(it.next().captured(1));
        item.control = popup;
    } else if (!m.captured(6).isEmpty()) {
        // A user item has no menu. No widget has been made on this path, so there is nothing to
        // delete.
        return std::nullopt;
    }
    if (item.control) {
        item.kind = kResourceControlDialogItem;
        item.control->setGeometry(ToQRect(item.box));
        // Qt leaves a child hidden when it is added to a parent that is already visible, so each
        // control is shown explicitly.
        item.control->show();
    } else {
        item.kind = kUserDialogItem;
    }
    return item;
}

class RunningDialog;

// Qt's file dialog, telling the program when the user accepts.
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title) {}
    // Set by RunningDialog's constructor and cleared by its destructor; done must expect null
    // outside that time.
    RunningDialog* running = nullptr;

protected:
    void done(int result) override;
};

// The custom area: the program draws its user items on every update.
class CustomArea : public QWidget {
public:
    CustomArea(RunningDialog& running, QWidget* parent) : QWidget(parent), mRunning(running) {}

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    RunningDialog& mRunning;
};

// Joins one FileDialog to the program's callback and keeps the custom items. It holds the dialog
// by reference, so the dialog must outlive it.
class RunningDialog : public NavDialog {
public:
    RunningDialog(FileDialog& dialog, NavEventProcPtr proc, void* data) : mDialog(dialog), mProc(proc), mData(data) {
        mDialog.running = this;
    }
    // Nothing of the dialog reaches the program after the end.
    ~RunningDialog() override {
        // The links are cut before the area goes. The signal handlers capture this object and the
        // area refers to it, while the dialog itself lives on a little longer. Deleting the area
        // also deletes its labels and popups.
        mDialog.running = nullptr;
        for (const QMetaObject::Connection& c : mConnections) QObject::disconnect(c);
        delete mArea;
    }

    void Send(NavEventCallbackMessage selector, NavCBRec& params) {
        // Without a callback the dialog still works; it just reports nothing and gets no custom
        // area, as the proposed size stays as it was.
        if (!mProc) return;
        params.context = this;
        UEventLoop::CallProgram([&] { mProc(selector, params, mData); });
    }
    void Send(NavEventCallbackMessage selector) {
        NavCBRec params;
        Send(selector, params);
    }

    // Asks for the area's size and puts it below the browser, centred.
    void Customize() {
        NavCBRec params;
        Send(kNavCBCustomize, params);
        // The callback answers by changing customRect. A rectangle from 0, 0 to right 400, bottom
        // 30 makes an area of 400 by 30. An empty one in either direction makes no area, and
        // AddCustomItems then returns paramErr.
        const int width = params.customRect.right - params.customRect.left;
        const int height = params.customRect.bottom - params.customRect.top;
        if (width <= 0 || height <= 0) return;
        mArea = new CustomArea(*this, &mDialog);
        mArea->setFixedSize(width, height);
        QLayout* layout = mDialog.layout();
        // Must be counted before the area is added, or the area would count as one of the dialog's
        // own items and shift all the custom item numbers by one.
        mItemsBefore = int16_t(layout->count());
        // In a grid the area gets a new row after the last one and spans all the columns, so that
        // it can be centred under the whole browser.
        if (auto* grid = qobject_cast<QGridLayout*>(layout))
            grid->addWidget(mArea, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignHCenter);
        else
            layout->addWidget(mArea);
    }

    void Start() {
        // Set before the event goes out, because the callback adds its items while it handles
        // start.
        mStarted = true;
        Send(kNavCBStart);
        // Connected only after start, so the folder and name set up earlier cause no events. The
        // connections are kept for the destructor, since the lambdas hold this object and not only
        // the dialog.
        mConnections.push_back(QObject::connect(&mDialog, &QFileDialog::currentChanged, &mDialog,
                                                [this](const QString& path) { OnCurrentChanged(path); }));
        if (auto* model = mDialog.findChild<QFileSystemModel*>())
            mConnections.push_back(QObject::connect(model, &QFileSystemModel::rootPathChanged, &mDialog,
                                                    [this](const QString&) { Send(kNavCBNewLocation); }));
    }

    void OnCurrentChanged(const QString& path) {
        // Stored before the event is sent, so that a callback that calls GetSelection sees the new
        // item. If the item cannot be named, the event still goes out, with an empty selection.
        mCurrent = path;
        NavCBRec params;
        if (GetSelection(params.selection) != FM::noErr) params.selection.clear();
        Send(kNavCBSelectEntry, params);
    }

    void Paint(QPainter& painter) {
        // The port object stands until the callback returns, so that the program's drawing goes to
        // this painter.
        StPortDrawing port(painter);
        NavCBRec params;
        params.event.what = updateEvt;
        params.event.when = TickCount();
        Send(kNavCBEvent, params);
    }

    // ---- NavDialog

    int16_t CountItemsBeforeCustomArea() const override { return mItemsBefore; }

    OSErr AddCustomItems(const QByteArray& ditl) override {
        // A second call is recognised by the items already there, so a text that held only
        // comments does not count as a first call.
        if (!mArea || !mStarted || !mItems.empty()) return FM::paramErr;
        std::vector<CustomItem> items;
        for (const QString& line : QString::fromUtf8(ditl).split('\n')) {
            // A '#' starts a comment anywhere in the line, even between quotes, so a menu entry
            // cannot contain one.
            const QString l = line.section('#', 0, 0);
            if (l.trimmed().isEmpty()) continue;
            std::optional<CustomItem> item = ParseItem(l, mArea);
            if (!item) {
                // It is all or nothing: widgets made for earlier lines are already children of the
                // area and would stay visible. User items hold null here, which delete accepts.
                for (CustomItem& made : items) delete made.control;
                return FM::paramErr;
            }
            items.push_back(*item);
        }
        mItems = std::move(items);
        // The popups follow the name in the order of the keyboard focus.
        QWidget* previous = mDialog.findChild<QLineEdit*>("fileNameEdit");
        // Each popup is chained to the one before it, starting at the name field. Labels and user
        // items fail the cast and are passed over.
        for (const CustomItem& item : mItems) {
            if (!qobject_cast<QComboBox*>(item.control)) continue;
            if (previous) QWidget::setTabOrder(previous, item.control);
            previous = item.control;
        }
        return FM::noErr;
    }

    OSErr GetSelection(std::vector<FM::FSSpec>& items) const override {
        items.clear();
        // Nothing under the cursor is a valid answer: noErr with an empty list. Otherwise the list
        // gets one item, the current one, even where several are marked.
        if (mCurrent.isEmpty()) return FM::noErr;
        FM::FSSpec spec;
        if (OSErr err = SpecOfHostPath(mCurrent, false, spec); err != FM::noErr) return err;
        items.push_back(spec);
        return FM::noErr;
    }

    OSErr GetLocation(FM::FSSpec& folder) const override {
        return SpecOfHostPath(mDialog.directory().absolutePath(), false, folder);
    }

    bool GetDialogItem(int16_t item, int16_t& kind, Rect& box) const override {
        const CustomItem* found = Item(item);
        if (!found) return false;
        kind = found->kind;
        box = found->box;
        return true;
    }

    // A popup takes only the font; justification and colour apply to labels. User items have no
    // control and give paramErr.
    OSErr SetControlFontStyle(int16_t item, const TextTraitsRecord& traits, int16_t justification) override {
        const CustomItem* found = Item(item);
        if (!found || !found->control) return FM::paramErr;
        found->control->setFont(UTextTraits::FontFor(traits, found->control->font()));
        if (auto* label = qobject_cast<QLabel*>(found->control)) {
            const Qt::Alignment horizontal = justification == teFlushRight ? Qt::AlignRight
                                             : justification == teCenter   ? Qt::AlignHCenter
                                                                           : Qt::AlignLeft;
            label->setAlignment(horizontal | Qt::AlignVCenter);
            QPalette palette = label->palette();
            const RGBColor& c = traits.color;
            // The colour parts have 16 bits and Qt takes 8, so the high byte is kept: 0xFFFF
            // becomes 255 and 0x8000 becomes 128.
            palette.setColor(QPalette::WindowText, QColor::fromRgb(c.red >> 8, c.green >> 8, c.blue >> 8));
            label->setPalette(palette);
        }
        return FM::noErr;
    }

    OSErr SetControlText(int16_t item, std::string_view text) override {
        const CustomItem* found = Item(item);
        auto* label = found ? qobject_cast<QLabel*>(found->control) : nullptr;
        if (!label) return FM::paramErr;
        label->setText(ToDisplayText(text));
        return FM::noErr;
    }

    int32_t GetControlValue(int16_t item) const override {
        const CustomItem* found = Item(item);
        auto* popup = found ? qobject_cast<QComboBox*>(found->control) : nullptr;
        // Qt counts entries from 0 and gives -1 for none, so the first entry is 1 and an empty
        // choice is 0. An item that is not a popup gives 0 too.
        return popup ? popup->currentIndex() + 1 : 0;
    }

    void InvalRect(const Rect& box) override {
        if (mArea) mInvalid += ToQRect(box);
    }

    void FlushPort() override {
        if (!mArea || mInvalid.isEmpty()) return;
        // The marks are taken and cleared before the repaint, because repaint calls the program at
        // once. Whatever it marks while drawing is then kept for the next flush instead of being
        // wiped.
        const QRegion region = mInvalid;
        mInvalid = QRegion();
        mArea->repaint(region);
    }

    void ChooseItem(const std::string& hostPath) override {
        auto* view = mDialog.findChild<QListView*>("listView");
        auto* model = mDialog.findChild<QFileSystemModel*>();
        // Moving the list's cursor makes Qt emit currentChanged, so the program gets its select
        // entry event as it would from a person.
        if (view && model) view->setCurrentIndex(model->index(QString::fromStdString(hostPath)));
    }
    void ShowFolder(const std::string& hostPath) override { mDialog.setDirectory(QString::fromStdString(hostPath)); }
    void TypeName(const std::string& name) override {
        if (auto* edit = mDialog.findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(name));
    }
    void ChoosePopupItem(int16_t item, int32_t value) override {
        const CustomItem* found = Item(item);
        // The reverse of GetControlValue: value 1 picks entry 0, and value 0 leaves nothing
        // chosen.
        if (auto* popup = found ? qobject_cast<QComboBox*>(found->control) : nullptr) popup->setCurrentIndex(value - 1);
    }
    // Through QDialog, whose accept QFileDialog overrides to check the choice.
    void Accept() override { static_cast<QDialog&>(mDialog).accept(); }
    void Cancel() override { mDialog.reject(); }
    QFileDialog* GetFileDialog() const override { return &mDialog; }
    QWidget* GetCustomArea() const override { return mArea; }

private:
    const CustomItem* Item(int16_t item) const {
        // Item numbers start at 1 and run on after the dialog's own. With 9 items before, item 10
        // is index 0, while item 9 gives -1 and so null.
        const int index = item - mItemsBefore - 1;
        return index >= 0 && size_t(index) < mItems.size() ? &mItems[size_t(index)] : nullptr;
    }

    FileDialog& mDialog;
    NavEventProcPtr mProc;
    void* mData;
    CustomArea* mArea = nullptr;  // the dialog's child
    int16_t mItemsBefore = 0;
    std::vector<CustomItem> mItems;
    bool mStarted = false;
    QString mCurrent;  // the item under the cursor, a host path
    QRegion mInvalid;
    std::vector<QMetaObject::Connection> mConnections;
};

// Accepting and cancelling both end here. Returning without calling the base leaves exec running;
// a cancel skips the checks and sends no accept.
void FileDialog::done(int result) {
    if (result == QDialog::Accepted) {
        // A choice that no volume can name (a folder that does not exist, a
        // path too long) leaves the dialog open, as a name Qt refuses does.
        for (const QString& path : selectedFiles()) {
            FM::FSSpec spec;
            if (SpecOfHostPath(path, acceptMode() == QFileDialog::AcceptSave, spec) != FM::noErr) return;
        }
        // The custom area still stands, so that the program can read its controls.
        if (running) running->Send(kNavCBAccept);
    }
    QFileDialog::done(result);
}

void CustomArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    mRunning.Paint(painter);
}

// Qt holds back the resize event of a hidden widget until it is shown, so the first adjust rect
// comes after start, when exec shows the dialog.
void CustomArea::resizeEvent(QResizeEvent*) { mRunning.Send(kNavCBAdjustRect); }

enum class DialogKind { Open, Save };

OSErr RunDialog(DialogKind kind, const NavDialogOptions& options, NavReplyRecord& reply, NavEventProcPtr proc,
                void* data) {
    // Cleared first and filled only at the very end, so every other way out leaves validRecord
    // false and the selection empty.
    reply = NavReplyRecord{};
    FileDialog dialog(QApplication::activeWindow(), ToDisplayText(options.windowTitle.View()));
    // A native dialog has no Qt layout or child widgets, and the custom area and all the findChild
    // lookups below need them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (kind == DialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmReplacement);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(options.allowMultipleFiles ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    // The browser's details as wide as they need, the name taking the rest.
    if (auto* details = dialog.findChild<QTreeView*>("treeView")) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (!options.showTypePopup) {
        for (const char* name : {"fileTypeLabel", "fileTypeCombo"})
            if (auto* w = dialog.findChild<QWidget*>(name)) w->hide();
    }
    if (options.location) {
        std::string folder;
        // When the location has no host path the dialog simply stays in its default folder.
        if (FM::HostPath(*options.location, folder) == FM::noErr) dialog.setDirectory(QString::fromStdString(folder));
    }
    if (kind == DialogKind::Save) dialog.selectFile(ToDisplayText(options.savedFileName.View()));

    // Declared after the dialog and so destroyed before it on every return, as its destructor
    // needs.
    RunningDialog running(dialog, proc, data);
    running.Customize();
    running.Start();
    // Room for the browser's details beside the sidebar.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 520)));
    if (Responder()) {
        // A timer of 0 fires once exec runs its event loop, so the responder meets a dialog that
        // is really running. If it leaves the dialog open, the reject below lets exec return
        // instead of waiting for a person.
        QTimer::singleShot(0, &dialog, [&running, &dialog] {
            UEventLoop::CallProgram([&] { Responder()(running); });
            if (dialog.isVisible()) dialog.reject();
        });
    }
    const int result = dialog.exec();
    // Sent for a choice and for a cancel alike, while the dialog and its custom area still exist.
    running.Send(kNavCBTerminate);
    if (result != QDialog::Accepted) return userCanceledErr;

    std::vector<FM::FSSpec> chosen;
    for (const QString& path : dialog.selectedFiles()) {
        FM::FSSpec spec;
        if (OSErr err = SpecOfHostPath(path, kind == DialogKind::Save, spec); err != FM::noErr) return err;
        chosen.push_back(spec);
    }
    if (chosen.empty()) return userCanceledErr;
    if (kind == DialogKind::Save) {
        FM::FSSpec existing;
        // Looked up again because SpecOfHostPath hides a missing file when saving. Here noErr
        // means that the item exists, and fnfErr that the file is new.
        reply.replacing = FM::MakeFSSpec(chosen[0].vRefNum, chosen[0].parID, chosen[0].name, existing) == FM::noErr;
    }
    reply.selection = std::move(chosen);
    reply.validRecord = true;
    return FM::noErr;
}

}  // namespace

OSErr NavGetFile(const NavDialogOptions& options, NavReplyRecord& reply, NavEventProcPtr eventProc,
                 void* callbackData) {
    return RunDialog(DialogKind::Open, options, reply, eventProc, callbackData);
}

OSErr NavPutFile(const NavDialogOptions& options, NavReplyRecord& reply, NavEventProcPtr eventProc,
                 void* callbackData) {
    return RunDialog(DialogKind::Save, options, reply, eventProc, callbackData);
}

namespace UNavServices {

void SetTestResponder(std::function<void(NavDialog&)> responder) { Responder() = std::move(responder); }

}  // namespace UNavServices
