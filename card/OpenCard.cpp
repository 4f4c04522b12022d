// Opening the card of the core's volume and folder: the card check, then
// its song list.
#include <memory>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/SongListScan.h"

namespace QVLib::QV {

bool CConverterCore::OpenCard() {
    const CardCheck check = CheckCard(volume, folder);
    // A card that cannot be written is still listed; only the import refuses it.
    if (check == CardCheck::NoCard) {
        lastError = CardCheckError(check);
        return false;
    }
    songList = std::make_unique<SongList>();
    if (!ReadSongList(CSongFolderName(formatCode), volume, folder, *songList)) {
        songList.reset();
        lastError = kErrReadSongList;
        return false;
    }
    lastError = kErrNone;
    return true;
}

}  // namespace QVLib::QV
