// Opening one song of the card's song list.
#include <memory>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/TableRedoRecord.h"

namespace QVLib::QV {

bool CConverterCore::OpenSong(uint16_t songNumber) {
    const CardCheck check = CheckCard(volume, folder);
    if (check == CardCheck::NoCard) {
        lastError = CardCheckError(check);
        return false;
    }
    // From here on there is no song until the new one has loaded.
    song.reset();
    const auto found = songList ? songList->find(songNumber) : SongList::iterator{};
    if (!songList || found == songList->end()) {
        lastError = kErrInvalidSongNumber;
        return false;
    }
    auto table = std::make_unique<CTakeEventTable>(volume, folder, found->second, formatCode);
    // A save of its table that a pulled card or a power cut broke off is
    // finished first; whatever that finds, the song opens as the card holds it.
    RedoTableSave(*table);
    if (!table->Load()) {
        lastError = kErrReadSong;
        return false;
    }
    song = std::move(table);
    lastError = kErrNone;
    return true;
}

}  // namespace QVLib::QV
