#pragma once

// The converter's one window: the card's volume and a song, the song's
// model and data type, export or import mode, and the 8 × 8 matrix of
// virtual tracks with a stereo link per pair of tracks. It keeps the
// selection within the rules of the mode and the song's model, and enables
// what makes sense for the song.
//
// The window resource ('Mwnd') holds: 'Tgrp', the view the matrix is built
// in; 'Vpop' the volume popup; 'Spop' the song popup; 'Pdct' and 'Dtyp' the
// model and data-type texts; 'Load' and 'Save' the mode buttons ('Pbtn');
// 'Conv', 'Sall', 'Exit' and a control with the message 'Unmt'. RidL 1000
// lists the controls whose messages come to the window.
#include <vector>

#include "app/CPicButton.h"
#include "app/CVolumePopup.h"
#include "platform/framework/LWindow.h"

class CWaveFileDesignator;
class LPopupButton;

class CMainWindow : public LWindow, public LListener {
public:
    static constexpr ResIDT kWindowID = 1000;
    static constexpr ResIDT kListenerListID = 1000;
    static constexpr int kTracks = 8;
    static constexpr int kPairs = 4;
    // The model row that offers only tracks 1-4, and links of pairs 0 and 1.
    static constexpr int32_t kFourTrackModel = 5;

    explicit CMainWindow(LStream* stream);
    ~CMainWindow() override;

    void FinishCreate() override;
    void RequestClose() override;
    void Close() override;
    void HandleMessage(MessageT message, void* ioParam) override;
    bool HandleKeyPress(const EventRecord& event) override;

    void UpdateTrackButtons(bool clearSelection);
    void UpdateLinkButtons(bool reset);
    void UpdateModeButtons();
    void UpdateConvertButton();
    void UpdateCardInfoText();
    // The index of every selected track button, ascending.
    void GetSelectedTracks(std::vector<int32_t>& tracks) const;

    void OnTrackButton(int32_t track, int32_t vtrack);
    void OnLinkButton(PaneIDT paneID);
    void SelectAll();
    void OnSongChanged(bool clearSelection, bool report);
    void OnVolumeChanged(bool report);

    // The convert button's commands. The export asks for a folder, a name
    // and a format, and writes each selected virtual track, or linked pair
    // selected in one row, to its files; the import asks for a wave file,
    // imports it into the selected virtual tracks and reloads the song. The
    // volume check waits from before the file dialog to the end of the job.
    void DoExport();
    void DoImport();

    // Kept beside the rules; nothing calls them.
    void SelectTracksWithData();
    void DeselectAllTracks();
    bool TrackHasData(int32_t track, int32_t vtrack) const;

    int32_t GetMode() const { return mMode; }
    CTrackButton* GetTrackButton(int32_t track, int32_t vtrack) const { return mTrackButtons[track * 8 + vtrack]; }
    CLinkButton* GetLinkButton(int32_t pair) const { return mLinkButtons[pair]; }
    CLinkBorder* GetLinkBorder(int32_t pair, int32_t vtrack) const { return mLinkBorders[pair][vtrack]; }
    CVolumePopup* GetVolumePopup() const { return mVolumePopup; }

private:
    void CreateTrackControls();
    void SetMode(int32_t mode);
    // Whether the song offers a track, and both tracks of a pair.
    bool IsTrackOffered(int32_t track) const;
    bool IsPairOffered(int32_t pair) const;
    // In every row, the partner of a selected button with data is
    // selected too, where the partner is offered.
    void CompleteLinkedRows(int32_t pair);
    LPopupButton* SongPopup();
    // Puts the song popup back to the song that is open, after a failure.
    void RestoreOpenSong(LPopupButton* songs, int32_t failedItem);
    // The export's loop over the selection, once the save dialog has said
    // where and how.
    void ExportSelection(const CWaveFileDesignator& designator);
    // The song as the card holds it after an import, with the selection
    // cleared.
    void ReloadSong();

    CVolumePopup* mVolumePopup = nullptr;
    CTrackButton* mTrackButtons[kTracks * 8] = {};
    CLinkButton* mLinkButtons[kPairs] = {};
    CLinkBorder* mLinkBorders[kPairs][8] = {};
    int32_t mMode = 1;          // 1 export, 0 import
    int32_t mOpenSongItem = 0;  // the song popup's item of the song last opened
};

// The class creator for 'Mwnd' windows of window resources.
LPane* CreateMainWindowFromStream(LStream* stream);
