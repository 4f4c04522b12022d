#pragma once

#include <cstdint>
#include <string>

#include "card/SongFiles.h"
#include "card/SongList.h"

namespace QVLib::QV {

// The most songs a card's list holds.
inline constexpr size_t kMaxSongs = 100;

// Empties `list` and fills it from the song folders of `dataFolder` on
// `volume`, in the order the volume lists them: every folder named prefix +
// four characters whose first is a digit + suffix (case ignored), with a
// song-information file, gives the song of that number (a later folder of
// the same number replaces an earlier one), up to kMaxSongs songs.
// True when the folder holds at least one entry named prefix + digit and no
// song-information file failed to read, even when no song qualified; false
// otherwise, with `list` empty.
bool ReadSongList(const CSongFolderName& names, FM::VolumeRef volume, const std::string& dataFolder, SongList& list);

}  // namespace QVLib::QV
