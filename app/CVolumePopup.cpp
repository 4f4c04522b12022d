/*
 * Keeps mRefnums parallel to the menu items and derives the chosen volume from the popup's value.
 * RebuildVolumeMenu refills both and ends in SetValue, which updates the choice. TrackClick and
 * CheckVolume compare the choice before and after a rebuild to decide whether to broadcast.
 */
#include "app/CVolumePopup.h"

#include <QString>

CVolumePopup::CVolumePopup(LStream* stream) : LPopupButton(stream) {}

CVolumePopup::~CVolumePopup() = default;

void CVolumePopup::FinishCreate() {
    LPopupButton::FinishCreate();
    RebuildVolumeMenu();
    // Started after the list is built: a check made while no volume is chosen would rebuild the
    // menu and could broadcast.
    StartRepeating();
}

void CVolumePopup::SetValue(int32_t value) {
    LPopupButton::SetValue(value);
    UpdateSelectedVolume();
}

void CVolumePopup::UpdateSelectedVolume() {
    int32_t value = GetValue();
    // Values count from 1, so value 2 picks mRefnums[1]. With an empty list, value 1 is out of
    // range and the choice becomes 0.
    mSelectedVolume = value >= 1 && size_t(value) <= mRefnums.size() ? mRefnums[size_t(value - 1)] : 0;
}

bool CVolumePopup::TrackClick(const Point& where, uint16_t modifiers) {
    FM::VolumeRef before = mSelectedVolume;
    RebuildVolumeMenu();
    bool chosen = LPopupButton::TrackClick(where, modifiers);
    if (mSelectedVolume != before) BroadcastValueMessage();
    return chosen;
}

void CVolumePopup::CheckVolume() {
    FM::VolumeInfo info;
    if (mSelectedVolume != 0 && FM::GetVolumeInfo(mSelectedVolume, info) == FM::noErr) return;
    // Gone, or none chosen: a volume listed now is announced as a choice;
    // with none listed the popup stays quiet.
    FM::VolumeRef before = mSelectedVolume;
    RebuildVolumeMenu();
    if (mSelectedVolume != before) BroadcastValueMessage();
}

void CVolumePopup::RebuildVolumeMenu() {
    MenuHandle menu = ThrowIfNil_(GetMacMenuH());
    while (CountMenuItems(menu) > 0) DeleteMenuItem(menu, 1);
    mRefnums.clear();
    int16_t remembered = 0;
    for (int index = 1;; ++index) {
        FM::VolumeInfo info;
        if (FM::GetIndexedVolume(index, info) != FM::noErr) break;
        if (info.totalBytes == 0) continue;
        AppendMenuItemText(menu, QString::fromUtf8(info.name.data(), qsizetype(info.name.size())));
        mRefnums.push_back(info.vRefNum);
        // The item count is used, not index, because skipped volumes get no item: if volume 1 has
        // size 0, volume 2 becomes item 1.
        if (info.vRefNum == mSelectedVolume) remembered = CountMenuItems(menu);
    }
    SetMenuMinMax();
    // Also when the value stays: the chosen volume must follow the list.
    SetValue(remembered != 0 ? remembered : 1);
}

void CVolumePopup::UnmountSelected() {
    if (mSelectedVolume == 0) return;
    FM::VolumeInfo info;
    if (FM::GetVolumeInfo(mSelectedVolume, info) != FM::noErr) return;
    FM::Unmount(mSelectedVolume);
    RebuildVolumeMenu();
}

LPane* CreateVolumePopupFromStream(LStream* stream) { return new CVolumePopup(stream); }
