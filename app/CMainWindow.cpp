/*
 * Turns clicks into a selection of virtual tracks, and the selection into export or import jobs.
 * HandleMessage passes each control's message to a handler, which changes button states and then
 * runs the Update methods; these work out enabling, pictures and borders afresh from the mode, the
 * song and the links. The selection is kept in the track buttons themselves, and the jobs read it
 * from there. A change of volume rebuilds the song menu and goes on to the change of song, which
 * refreshes the whole window.
 */
#include "app/CMainWindow.h"

#include <QString>
#include <algorithm>

#include "app/CProgressUI.h"
#include "app/CWaveFileChooser.h"
#include "app/CWaveFileDesignator.h"
#include "app/ConverterFacade.h"
#include "app/TransferDrivers.h"
#include "platform/framework/LStandardControls.h"
#include "platform/framework/UAppleEvents.h"
#include "platform/framework/UEventLoop.h"
#include "platform/framework/UReanimator.h"

namespace {

constexpr PaneIDT kTrackGroup = FourCharCode("Tgrp");
constexpr PaneIDT kVolumePopupID = FourCharCode("Vpop");
constexpr PaneIDT kSongPopupID = FourCharCode("Spop");
constexpr PaneIDT kModelText = FourCharCode("Pdct");
constexpr PaneIDT kDataTypeText = FourCharCode("Dtyp");
constexpr PaneIDT kImportButton = FourCharCode("Load");
constexpr PaneIDT kExportButton = FourCharCode("Save");
constexpr PaneIDT kConvertButton = FourCharCode("Conv");
constexpr PaneIDT kSelectAllButton = FourCharCode("Sall");
constexpr PaneIDT kExitButton = FourCharCode("Exit");

// Where a pane constant exists for the sender, the message has the same code. 'Unmt' has none, as
// the window never looks that control up.
constexpr MessageT msg_SelectAll = FourCharCode("Sall");
constexpr MessageT msg_Exit = FourCharCode("Exit");
constexpr MessageT msg_Import = FourCharCode("Load");
constexpr MessageT msg_Export = FourCharCode("Save");
constexpr MessageT msg_Convert = FourCharCode("Conv");
constexpr MessageT msg_SongPopup = FourCharCode("Spop");
constexpr MessageT msg_VolumePopup = FourCharCode("Vpop");
constexpr MessageT msg_Unmount = FourCharCode("Unmt");

constexpr int32_t kExportMode = 1;
constexpr int32_t kImportMode = 0;

// Track buttons broadcast 100 + index, link buttons 200 + pair.
constexpr PaneIDT kFirstTrackButton = 100;
// Pane ID and message are the same number, and HandleMessage finds the button by it. The ranges
// must stay apart: the matrix takes 100 to 163, the links 200 to 203.
constexpr PaneIDT kFirstLinkButton = 200;

// Pictures of the mode buttons.
constexpr ResIDT kExportOff = 2030;
constexpr ResIDT kExportOn = 2031;
constexpr ResIDT kImportOff = 2032;
constexpr ResIDT kImportOn = 2033;

// The matrix inside 'Tgrp'.
constexpr int16_t kButtonWidth = 36;
constexpr int16_t kButtonHeight = 25;
constexpr int32_t kColumnStep = 44;
constexpr int32_t kRowStep = 28;
constexpr int32_t kMatrixLeft = 15;
constexpr int32_t kMatrixTop = 42;
constexpr int16_t kBorderWidth = 8;
// Fills the gap inside a pair: column 0 covers 15 to 50, the border 51 to 58, and column 1 starts
// at 15 + 44 = 59. A change to one of these widths or steps affects the others.
constexpr int32_t kBorderLeft = 51;
constexpr int32_t kPairStep = 88;
// Spans both columns of a pair and the border between them: 36 + 8 + 36.
constexpr int16_t kLinkWidth = 80;
constexpr int16_t kLinkHeight = 26;
constexpr int32_t kLinkTop = 314;

// The name the save dialog offers.
constexpr const char* kDefaultExportName = "Untitled";
constexpr const char* kBadNameMessage =
    "The name cannot be used for the exported files: it holds a '/', a ':' or a control character.";

// A pair is an even track and the odd one after it, counted from 0: 2 gives 3, and 3 gives 2.
int32_t Partner(int32_t track) { return track % 2 == 0 ? track + 1 : track - 1; }

// Holds the volume check while the window changes the card or the song: a
// card that goes away while an alert of the change is up is taken up after
// the change, not in the middle of it.
class StVolumeCheckPause {
public:
    // The earlier state is kept so that pauses can nest: OnVolumeChanged calls OnSongChanged,
    // whose own pause finds the check already stopped and so leaves the restart to the outer one.
    explicit StVolumeCheckPause(LPeriodical& check) : mCheck(check), mWasRepeating(check.IsRepeating()) {
        mCheck.StopRepeating();
    }
    ~StVolumeCheckPause() {
        if (mWasRepeating) mCheck.StartRepeating();
    }
    // A copy would restart the check at its own end, while the first pause still needs it stopped.
    StVolumeCheckPause(const StVolumeCheckPause&) = delete;
    StVolumeCheckPause& operator=(const StVolumeCheckPause&) = delete;

private:
    LPeriodical& mCheck;
    bool mWasRepeating;
};

// The card's bytes are Latin-1; panes get them as UTF-8.
LStr255 FromCardText(const LStr255& text) { return LStr255(FromLatin1Text(text.View()).toUtf8().toStdString()); }

}  // namespace

CMainWindow::CMainWindow(LStream* stream) : LWindow(stream) {}

CMainWindow::~CMainWindow() = default;

LPane* CreateMainWindowFromStream(LStream* stream) { return new CMainWindow(stream); }

// ---- building

void CMainWindow::FinishCreate() {
    LWindow::FinishCreate();
    mVolumePopup = FindPaneByIDChecked<CVolumePopup>(this, kVolumePopupID);
    // Has to precede OnVolumeChanged below, which reaches every button and border through the
    // arrays filled here.
    CreateTrackControls();
    UReanimator::LinkListenerToBroadcasters(this, this, kListenerListID);
    for (PaneIDT id : {kImportButton, kExportButton, kConvertButton})
        FindPaneByIDChecked<LBroadcaster>(this, id)->AddListener(this);
    // Brings the song menu, matrix and texts in line with the volume the popup starts with, with
    // reporting switched off.
    OnVolumeChanged(false);
    UpdateModeButtons();
}

void CMainWindow::CreateTrackControls() {
    auto* group = FindPaneByIDChecked<LView>(this, kTrackGroup);
    for (int32_t t = 0; t < kTracks; ++t) {
        for (int32_t v = 0; v < 8; ++v) {
            // The numbering shared with the core: track 2, virtual track 5 is index 21 and pane
            // 121. GetTrackButton and the export loop rely on the same formula.
            int32_t index = t * 8 + v;
            auto* button =
                new CTrackButton(SPaneInfo::At(group, kFirstTrackButton + index, kButtonWidth, kButtonHeight,
                                               kMatrixLeft + kColumnStep * t, kMatrixTop + kRowStep * v, false),
                                 index);
            button->FinishCreate();
            button->AddListener(this);
            mTrackButtons[index] = button;
        }
    }
    for (int32_t p = 0; p < kPairs; ++p) {
        for (int32_t v = 0; v < 8; ++v) {
            // Borders all have pane ID 0 and no listener; the window reaches them only through
            // mLinkBorders.
            auto* border = new CLinkBorder(SPaneInfo::At(group, 0, kBorderWidth, kButtonHeight,
                                                         kBorderLeft + kPairStep * p, kMatrixTop + kRowStep * v, true));
            border->FinishCreate();
            mLinkBorders[p][v] = border;
        }
    }
    for (int32_t p = 0; p < kPairs; ++p) {
        // Pair p starts where its even track's column does: pair 1 at 15 + 88 = 103, which is also
        // 15 + 44 * 2 for track 2.
        auto* link = new CLinkButton(SPaneInfo::At(group, kFirstLinkButton + p, kLinkWidth, kLinkHeight,
                                                   kMatrixLeft + kPairStep * p, kLinkTop, false),
                                     p);
        link->FinishCreate();
        link->AddListener(this);
        mLinkButtons[p] = link;
    }
}

// ---- messages and keys

void CMainWindow::HandleMessage(MessageT message, void*) {
    if (message >= kFirstTrackButton && message < kFirstTrackButton + kTracks * 8) {
        // Message 121 finds the button with index 21, which splits into track 2 and virtual track
        // 5.
        auto* button = FindPaneByIDChecked<CTrackButton>(this, message);
        OnTrackButton(button->GetIndex() / 8, button->GetIndex() % 8);
        // The matrix and link handlers skip the UpdatePort at the end, because UpdateTrackButtons
        // already calls it.
        return;
    }
    if (message >= kFirstLinkButton && message < kFirstLinkButton + kPairs) {
        OnLinkButton(message);
        return;
    }
    switch (message) {
    case msg_SelectAll: SelectAll(); break;
    // Returns at once, so that nothing is drawn after the quit command.
    case msg_Exit: ProcessCommand(cmd_Quit); return;
    case msg_Import: SetMode(kImportMode); break;
    case msg_Export: SetMode(kExportMode); break;
    case msg_Convert:
        if (mMode == kExportMode)
            DoExport();
        else
            DoImport();
        break;
    case msg_SongPopup: OnSongChanged(true, true); break;
    case msg_VolumePopup: OnVolumeChanged(true); break;
    case msg_Unmount:
        mVolumePopup->UnmountSelected();
        // Runs whatever the unmounting did, so the window follows the volume the popup now has
        // selected, or forgets the card if there is none.
        OnVolumeChanged(false);
        break;
    default: return;
    }
    UpdatePort();
}

// Clears the selection, because the modes have different rules: export takes many tracks, import
// one button or one pair in a row. The links keep their state and only their enabling changes.
// Choosing the mode already active leaves the selection alone. The mode is set first because the
// Update methods read it.
void CMainWindow::SetMode(int32_t mode) {
    if (mMode == mode) return;
    mMode = mode;
    UpdateTrackButtons(true);
    UpdateModeButtons();
    UpdateConvertButton();
}

bool CMainWindow::HandleKeyPress(const EventRecord& event) {
    // The character is in the low byte of the message and the key code in the byte above it. Both
    // are compared because the Clear key of a Mac keypad gives the same character as Escape.
    bool escape = (event.message & charCodeMask) == char_Escape && ((event.message & keyCodeMask) >> 8) == vkey_Escape;
    if (escape) FindPaneByIDChecked<LControl>(this, kExitButton)->SimulateHotSpotClick(LControl::kControlButtonPart);
    // No key travels further along the chain of command.
    return true;
}

// Closing the only window quits the program, unless the commander above refuses. The event is sent
// before the quit so that a script recorder sees the close.
void CMainWindow::RequestClose() {
    if (GetSuperCommander() && !GetSuperCommander()->AllowSubRemoval(this)) return;
    UAppleEvents::SendRecordingEvent(UAppleEvents::kCoreEventClass, UAppleEvents::kAEClose);
    ProcessCommand(cmd_Quit);
}

// Does not call the base class: the window is left in place and the quit command takes over.
// Unlike RequestClose, it sends no recording event.
void CMainWindow::Close() {
    if (GetSuperCommander() && !GetSuperCommander()->AllowSubRemoval(this)) return;
    ProcessCommand(cmd_Quit);
}

// ---- selection rules

bool CMainWindow::IsTrackOffered(int32_t track) const {
    if (!IsSongLoaded()) return false;
    // Tracks beyond the matrix's eight columns are not offered.
    int32_t count = std::min(GetTrackCount(), kTracks);
    // Tracks count from 0 here, so the four-track model offers 0 to 3 even if the song's count is
    // higher.
    return track >= 0 && track < count && !(GetModelIndex() == kFourTrackModel && track >= 4);
}

// Both halves are needed: with seven tracks, track 6 is offered but pair 3 is not, as track 7 is
// missing.
bool CMainWindow::IsPairOffered(int32_t pair) const { return IsTrackOffered(2 * pair) && IsTrackOffered(2 * pair + 1); }

void CMainWindow::OnTrackButton(int32_t track, int32_t vtrack) {
    CTrackButton* button = GetTrackButton(track, vtrack);
    CTrackButton* partner = GetTrackButton(Partner(track), vtrack);
    if (mMode == kExportMode) {
        // In export mode a click on an empty virtual track changes nothing. Such a track is
        // selected only as the linked partner of one with data.
        if (::TrackHasData(button->GetIndex())) {
            bool linked = mLinkButtons[track / 2]->IsLinked();
            if (!button->IsSelected()) {
                button->Select();
                // The partner may be empty and still joins, so that the pair is exported as
                // stereo. One the song does not offer is disabled and stays out.
                if (linked && !partner->IsSelected() && partner->IsEnabled()) partner->Select();
            } else {
                button->Deselect();
                if (linked && partner->IsSelected()) partner->Deselect();
            }
        }
    } else if (button->IsSelected()) {
        button->Deselect();
    } else {
        // One button, or the two of one pair in one row.
        for (int32_t t = 0; t < kTracks; ++t) {
            // Import ignores the link buttons. With track 2, row 5 selected, a click on track 3,
            // row 5 keeps both; a click on track 3, row 4 drops the first.
            bool samePair = t == track || t == Partner(track);
            for (int32_t v = 0; v < 8; ++v) {
                CTrackButton* other = GetTrackButton(t, v);
                if (other->IsSelected() && (!samePair || v != vtrack)) other->Deselect();
            }
        }
        button->Select();
    }
    // False keeps the choice just made; this call only brings the pictures and borders up to date.
    UpdateTrackButtons(false);
    UpdateConvertButton();
}

void CMainWindow::CompleteLinkedRows(int32_t pair) {
    for (int32_t v = 0; v < 8; ++v) {
        CTrackButton* left = GetTrackButton(2 * pair, v);
        CTrackButton* right = GetTrackButton(2 * pair + 1, v);
        // Only a side with data pulls in the other. A selected left with an empty right ends with
        // both selected, and a row with neither selected stays as it is.
        if (left->IsSelected() && ::TrackHasData(left->GetIndex()) && right->IsEnabled()) right->Select();
        if (right->IsSelected() && ::TrackHasData(right->GetIndex()) && left->IsEnabled()) left->Select();
    }
}

void CMainWindow::OnLinkButton(PaneIDT paneID) {
    auto* link = FindPaneByIDChecked<CLinkButton>(this, paneID);
    int32_t pair = link->GetPair();
    if (link->IsLinked()) {
        link->Unlink();
        // Empty tracks were selected only for the sake of the link, so they are dropped. Two
        // selected tracks with data both stay and are then exported separately.
        for (int32_t v = 0; v < 8; ++v) {
            for (CTrackButton* b : {GetTrackButton(2 * pair, v), GetTrackButton(2 * pair + 1, v)})
                if (b->IsSelected() && !::TrackHasData(b->GetIndex())) b->Deselect();
        }
    } else {
        link->Link();
        // Rows chosen before the link was made gain their partners now, as if they had been
        // clicked with the link on.
        CompleteLinkedRows(pair);
    }
    UpdateTrackButtons(false);
    UpdateConvertButton();
}

void CMainWindow::SelectAll() {
    for (CTrackButton* b : mTrackButtons)
        if (b->IsEnabled() && ::TrackHasData(b->GetIndex())) b->Select();
    // The first pass takes only tracks with data; this one adds the empty partners that linked
    // pairs need.
    for (int32_t p = 0; p < kPairs; ++p)
        if (mLinkButtons[p]->IsLinked()) CompleteLinkedRows(p);
    UpdateTrackButtons(false);
    UpdateConvertButton();
}

void CMainWindow::SelectTracksWithData() {
    for (CTrackButton* b : mTrackButtons)
        if (::TrackHasData(b->GetIndex())) b->Select();
}

void CMainWindow::DeselectAllTracks() {
    for (CTrackButton* b : mTrackButtons) b->Deselect();
}

bool CMainWindow::TrackHasData(int32_t track, int32_t vtrack) const {
    if (track < 0 || track > 7 || vtrack < 0 || vtrack > 7) return false;
    return ::TrackHasData(track * 8 + vtrack);
}

void CMainWindow::GetSelectedTracks(std::vector<int32_t>& tracks) const {
    tracks.clear();
    for (CTrackButton* b : mTrackButtons)
        if (b->IsSelected()) tracks.push_back(b->GetIndex());
}

// ---- enabling

void CMainWindow::UpdateTrackButtons(bool clearSelection) {
    UpdatePort();
    if (!IsSongLoaded()) {
        // Without a song the selection goes whatever clearSelection says. Disabling alone would
        // not do, as GetSelectedTracks and UpdateConvertButton look at the selection and not at
        // the enabling.
        for (CTrackButton* b : mTrackButtons) {
            b->Deselect();
            b->Disable();
        }
        for (auto& row : mLinkBorders)
            for (CLinkBorder* border : row) border->SetLinked(false);
        UpdatePort();
        return;
    }
    if (clearSelection) DeselectAllTracks();
    for (int32_t t = 0; t < kTracks; ++t) {
        for (int32_t v = 0; v < 8; ++v) {
            CTrackButton* b = GetTrackButton(t, v);
            if (IsTrackOffered(t)) {
                b->Enable();
                // Done for buttons that were enabled before as well, since another song or an
                // import can change which virtual tracks hold data.
                b->UpdatePicture();
            } else {
                b->Disable();
            }
        }
    }
    for (int32_t p = 0; p < kPairs; ++p) {
        // Borders mark rows that will be exported as stereo, so they stay unlit in import mode
        // even when both buttons of a pair are selected. Each row is lit only if both its buttons
        // are selected.
        bool lit = mMode == kExportMode && IsPairOffered(p) && mLinkButtons[p]->IsLinked();
        for (int32_t v = 0; v < 8; ++v)
            mLinkBorders[p][v]->SetLinked(lit && GetTrackButton(2 * p, v)->IsSelected() &&
                                          GetTrackButton(2 * p + 1, v)->IsSelected());
    }
    UpdatePort();
}

void CMainWindow::UpdateLinkButtons(bool reset) {
    for (int32_t p = 0; p < kPairs; ++p) {
        CLinkButton* link = mLinkButtons[p];
        if (mMode == kExportMode && IsPairOffered(p))
            link->Enable();
        else
            link->Disable();
        link->Draw();
    }
    if (!reset) return;
    // Stereo pairs the models record by default: tracks 7 and 8 on row 2,
    // tracks 5 to 8 on rows 3 and 4.
    int32_t model = GetModelIndex();
    // Rows above 7 leave the links as they are. A lower row without default pairs, such as 0,
    // unlinks all four.
    if (model > 7) return;
    for (int32_t p = 0; p < kPairs; ++p) {
        // Counted from 0: model 2 links pair 3, tracks 6 and 7; models 3 and 4 link pairs 2 and 3,
        // tracks 4 to 7.
        bool linked = (model == 2 && p == 3) || ((model == 3 || model == 4) && p >= 2);
        if (linked)
            mLinkButtons[p]->Link();
        else
            mLinkButtons[p]->Unlink();
    }
}

void CMainWindow::UpdateModeButtons() {
    auto* importButton = FindPaneByIDChecked<CPicButton>(this, kImportButton);
    auto* exportButton = FindPaneByIDChecked<CPicButton>(this, kExportButton);
    bool exporting = mMode == kExportMode;
    importButton->SetPicture(exporting ? kImportOff : kImportOn);
    exportButton->SetPicture(exporting ? kExportOn : kExportOff);
    // Enables the links by the same rule as UpdateLinkButtons but leaves their linked state alone,
    // so a change of mode or a reload after an import keeps the user's links.
    for (int32_t p = 0; p < kPairs; ++p) {
        CLinkButton* link = mLinkButtons[p];
        if (exporting && IsPairOffered(p))
            link->Enable();
        else
            link->Disable();
        link->Draw();
    }
    auto* selectAll = FindPaneByIDChecked<LPane>(this, kSelectAllButton);
    if (exporting && IsSongLoaded())
        selectAll->Enable();
    else
        selectAll->Disable();
}

void CMainWindow::UpdateConvertButton() {
    auto* convert = FindPaneByIDChecked<LPane>(this, kConvertButton);
    // One selected button is enough in either mode. This reads the buttons as they stand, so it
    // has to run after every change to the selection.
    bool any = std::any_of(std::begin(mTrackButtons), std::end(mTrackButtons),
                           [](CTrackButton* b) { return b->IsSelected(); });
    if (any)
        convert->Enable();
    else
        convert->Disable();
}

void CMainWindow::UpdateCardInfoText() {
    LStr255 model, dataType;
    GetModelAndDataType(model, dataType);
    // Without the conversion a Latin-1 byte such as 0xE9 would reach the pane as broken UTF-8.
    FindPaneByIDChecked<LPane>(this, kModelText)->SetDescriptor(FromCardText(model));
    FindPaneByIDChecked<LPane>(this, kDataTypeText)->SetDescriptor(dataType);
}

// ---- songs and volumes

LPopupButton* CMainWindow::SongPopup() {
    auto* songs = FindPaneByIDChecked<LPopupButton>(this, kSongPopupID);
    // Callers can use the menu handle unchecked, because a popup without a menu throws here.
    ThrowIfNil_(songs->GetMacMenuH());
    return songs;
}

void CMainWindow::OnSongChanged(bool clearSelection, bool report) {
    StVolumeCheckPause pause(*mVolumePopup);
    LPopupButton* songs = SongPopup();
    int32_t item = songs->GetValue();
    // Popup items count from 1 and songs from 0, so item 3 opens song 2. At 0 no item is chosen:
    // nothing is opened, but the window is still refreshed.
    if (item > 0) {
        if (SelectSong(item - 1, report))
            mOpenSongItem = item;
        else
            RestoreOpenSong(songs, item);
    }
    // These run after a failure too, so the window shows whichever song is loaded now, or none.
    // The convert button comes last, as it depends on the selection left by the first call.
    UpdateTrackButtons(clearSelection);
    UpdateCardInfoText();
    UpdateLinkButtons(true);
    UpdateModeButtons();
    UpdateConvertButton();
}

void CMainWindow::RestoreOpenSong(LPopupButton* songs, int32_t failedItem) {
    // A failed opening leaves no song; the one open before is opened again,
    // so that the popup and the matrix show the same song.
    if (mOpenSongItem <= 0 || mOpenSongItem == failedItem) {
        // There is no other song to go back to. Zero also keeps a later failure from trying this
        // item again.
        mOpenSongItem = 0;
        return;
    }
    songs->SetValue(mOpenSongItem);
    // With item 2 open and item 5 failing, the popup returns to 2 and song 1 is opened again. It
    // is not reported, as the user did not ask for it; if it fails as well, no song counts as
    // open.
    if (!SelectSong(mOpenSongItem - 1, false)) mOpenSongItem = 0;
}

void CMainWindow::OnVolumeChanged(bool report) {
    StVolumeCheckPause pause(*mVolumePopup);
    // Zero means that no card is selected.
    FM::VolumeRef volume = mVolumePopup->GetSelectedVolume();
    bool opened = false;
    if (volume != 0)
        opened = OpenCardVolume(volume, report);
    else
        ForgetCard();  // nothing stays live for a card that is gone
    LPopupButton* songs = SongPopup();
    // The remaining items move up after each deletion, so deleting item 1 until none is left
    // empties the menu.
    MenuHandle menu = songs->GetMacMenuH();
    while (CountMenuItems(menu) > 0) DeleteMenuItem(menu, 1);
    // Item numbers of the former card mean nothing in the new menu. Left in place, one could make
    // RestoreOpenSong open an unrelated song when the first song fails.
    mOpenSongItem = 0;
    if (opened) {
        BuildSongMenu(menu);
        // Has to follow the filling of the menu and precede SetValue, so that the popup's range
        // matches its items when item 1 is chosen.
        songs->SetMenuMinMax();
        if (CountMenuItems(menu) > 0) {
            songs->Enable();
            songs->Refresh();
            songs->SetValue(1);
            // Opens the first song and refreshes the whole window, so the updates at the end are
            // skipped.
            OnSongChanged(true, report);
            return;
        }
        // A card without a song: said as for a chosen song that is missing.
        SelectSong(0, report);
    }
    // Reached with no card, a card that did not open, or one without songs. The menu is empty in
    // each case, so the popup is disabled and the window is brought to its state without a song.
    songs->SetMenuMinMax();
    songs->Disable();
    songs->Refresh();
    UpdateTrackButtons(true);
    UpdateCardInfoText();
    UpdateLinkButtons(true);
    UpdateModeButtons();
    UpdateConvertButton();
}

// ---- export and import

void CMainWindow::DoExport() {
    // Stopped before the dialog opens, and started again however the
    // command ends: a card that goes away meanwhile changes nothing under it.
    StVolumeCheckPause pause(*mVolumePopup);
    CWaveFileDesignator designator;
    // A failure of the dialog itself goes on to the event loop.
    if (!designator.AskDesignateFile(LStr255(kDefaultExportName))) return;
    try {
        ExportSelection(designator);
    } catch (...) {
        // The job ends quietly; the files written so far stay.
    }
}

void CMainWindow::ExportSelection(const CWaveFileDesignator& designator) {
    FM::FSSpec destination;
    designator.GetFileSpec(destination);
    const int32_t format = designator.GetFormatIndex();
    // The files go into the chosen name's folder, named from the name.
    const std::optional<std::string> prefix = MakeExportPrefix(destination.name);
    // Checked before the progress dialog opens and before any track is exported, so a refused name
    // leaves nothing behind.
    if (!prefix) {
        ShowMessageAlert(kBadNameMessage);
        return;
    }
    const std::string_view extension = ExtensionOfFormat(format);
    std::vector<int32_t> selected;
    GetSelectedTracks(selected);
    // The core gets its own copy of the selection before the first track is exported.
    SetSelectedTracks(selected);

    CProgressUI progress(CProgressUI::kDialogID, this);
    progress.GetDialog()->Show();
    for (int32_t t = 0; t < kTracks; ++t) {
        for (int32_t v = 0; v < 8; ++v) {
            if (!GetTrackButton(t, v)->IsSelected()) continue;
            const int32_t partner = Partner(t);
            // Needs the link and both selections. Tracks 2 and 3 in row 5, linked, go out once as
            // indices 21 and 29, and the turn of track 3 is skipped. Unlinked, or with only one
            // selected, each is exported alone.
            const bool stereo = mLinkButtons[t / 2]->IsLinked() && GetTrackButton(partner, v)->IsSelected();
            // A pair is exported once, from its even track.
            if (t % 2 == 1 && stereo) continue;
            // A false result ends the whole export, not just this track. The partner is passed for
            // a single track too, with stereo telling whether it counts.
            if (!ExportTrack(destination, uint32_t(t * 8 + v), uint32_t(partner * 8 + v), stereo, format, progress,
                             *prefix, t, partner, v, extension))
                return;
        }
    }
}

void CMainWindow::DoImport() {
    StVolumeCheckPause pause(*mVolumePopup);
    CWaveFileChooser chooser;
    // Cancelling returns before the reload, so the selection stays for another try.
    if (!chooser.AskOpenFile()) return;
    try {
        FM::FSSpec source;
        chooser.GetFileSpec(1, source);
        std::vector<int32_t> selected;
        GetSelectedTracks(selected);
        // Tells the core which virtual tracks the import goes to, so it has to come before
        // ImportWaveFile.
        SetSelectedTracks(selected);
        // Lives inside the try block, so it is destroyed before ReloadSong runs, after an
        // exception as well.
        CProgressUI progress(CProgressUI::kDialogID, this);
        progress.GetDialog()->Show();
        // Its failures are shown by the driver.
        ImportWaveFile(source, progress);
    } catch (...) {
        // The job ends quietly.
    }
    // However the import ended, an exception too, the window shows the
    // card's song as the import left it.
    ReloadSong();
}

void CMainWindow::ReloadSong() {
    // Opens the popup's current song again, so that the data marks drawn next include what the
    // import wrote.
    SelectSong(SongPopup()->GetValue() - 1, false);
    // Clears the import's targets, so the convert button ends up disabled until a new choice is
    // made.
    UpdateTrackButtons(true);
    UpdateCardInfoText();
    UpdateModeButtons();
    UpdateConvertButton();
}
