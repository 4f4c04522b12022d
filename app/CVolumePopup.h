#pragma once

// The main window's popup of mounted volumes, from which the user picks the
// card. It keeps its list current by itself: rebuilt before each click, and
// checked on every pass of the event loop, so that a card that goes away
// is noticed and the first listed volume takes its place.
//
// It broadcasts its value message only when the chosen volume really
// changed: after a click (also when the rebuild before it fell back and the
// user picked nothing) and after a fallback of the check; never when the
// program sets its value or unmounts the chosen volume.
//
// Window resource data: as the framework's popup button ('pane', 'control'
// with the value message, 'menu'); the menu's items are rebuilt.
#include <vector>

#include "platform/filemanager/FileManager.h"
#include "platform/framework/LPeriodical.h"
#include "platform/framework/LStandardControls.h"

class CVolumePopup : public LPopupButton, public LPeriodical {
public:
    explicit CVolumePopup(LStream* stream);
    ~CVolumePopup() override;

    // Lists the volumes, chooses the first and starts the check.
    void FinishCreate() override;
    // Sets the value without broadcasting; the chosen volume follows.
    void SetValue(int32_t value) override;
    bool TrackClick(const Point& where, uint16_t modifiers) override;
    // The broadcast of a click is TrackClick's, made only for a change.
    void OnClicked() override {}
    void SpendTime() override { CheckVolume(); }

    virtual void UpdateSelectedVolume();
    // Falls back to the first listed volume when the chosen one is gone.
    virtual void CheckVolume();
    // Lists the mounted volumes whose size is not 0, keeping the choice
    // when it is still listed, else choosing item 1, silently.
    virtual void RebuildVolumeMenu();
    // Unmounts the chosen volume (by the mount's device; a declared folder
    // is dropped) and rebuilds the list, silently. An unmount that fails
    // leaves the volume listed and chosen.
    void UnmountSelected();

    // The chosen volume's reference, 0 when none.
    FM::VolumeRef GetSelectedVolume() const { return mSelectedVolume; }
    const std::vector<FM::VolumeRef>& GetVolumeRefs() const { return mRefnums; }

private:
    FM::VolumeRef mSelectedVolume = 0;
    std::vector<FM::VolumeRef> mRefnums;  // one per menu item, in menu order
};

// The class creator for 'Vpop' panes of window resources.
LPane* CreateVolumePopupFromStream(LStream* stream);
