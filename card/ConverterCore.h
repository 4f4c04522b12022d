#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "card/ErrorMessages.h"
#include "card/IProgressUI.h"
#include "card/SongList.h"
#include "card/TakeEventTable.h"
#include "platform/filemanager/FileManager.h"
#include "wavefile/BlockRange.h"
#include "wavefile/WaveFileInfo.h"

namespace QVLib::QV {

// Results of the card check, numbered as the recorder's tools number them.
enum class CardCheck : int32_t {
    Card = 0,  // a card that can be written
    NoCard = 1,
    NotWritable = 3,  // a card that can only be read
};

// The error a card check's result becomes: none for a card, "Not QV series
// memory card." for none, "Can't write to card." for one that cannot be
// written (which only the import refuses; the others read the card).
ErrorCode CardCheckError(CardCheck result);

// The one object through which the application reaches the recorder card:
// the card in use, its song list and open song, the wave file and segments
// of the transfer in hand, the selection and the last error.
//
// Every operation that can fail returns false and leaves an error code
// (card/ErrorMessages.h) in lastError. The application reads and writes the
// fields directly. Owned objects are replaced by assigning a new pointer,
// which frees the old one.
class CConverterCore {
public:
    CConverterCore();
    ~CConverterCore();
    CConverterCore(const CConverterCore&) = delete;
    CConverterCore& operator=(const CConverterCore&) = delete;

    // Whether the volume holds a card in dataFolder, none, or one that cannot
    // be written. Leaves lastError alone (the callers set it through
    // CardCheckError); sets formatCode to 0 once the signature is found.
    CardCheck CheckCard(FM::VolumeRef cardVolume, const std::string& dataFolder);

    // Recognises the card of (volume, folder) and reads its song list.
    bool OpenCard();
    // Loads the take-event table of a song in the song list.
    bool OpenSong(uint16_t songNumber);
    // Describes and identifies the wave file to import.
    bool OpenWaveFile(FM::VolumeRef volume, const std::string& path);
    // The current segment becomes the whole wave file.
    void SetWholeWaveSegment();
    void SetSegment(const BlockRange& range);
    // Plans the segments of one track or stereo pair for an export.
    void PlanExportSegments(uint8_t slotA, uint8_t slotB, bool stereo, WaveKind kind);
    bool AreSegmentListsEqual();
    uint64_t EstimateWaveFileSize(WaveKind kind, uint32_t channels);
    // Exports the current segment into the wave file described by `wave`.
    bool ExportSegment(uint8_t slotA, uint8_t slotB, bool stereo);
    // Take-data bytes that importing `wave` would need.
    uint64_t ComputeImportSize();
    bool ImportWave();

    FM::VolumeRef volume = 0;        // the card's volume reference
    std::string folder;              // the card's data folder, "Mesval:Qv0"
    std::vector<uint8_t> selection;  // virtual track indices, track * 8 + virtual track
    std::unique_ptr<SongList> songList;
    std::unique_ptr<CTakeEventTable> song;
    std::unique_ptr<CWaveFileInfo> wave;
    std::unique_ptr<BlockRange> segment;
    std::vector<std::unique_ptr<BlockRange>> segments;
    std::vector<std::unique_ptr<BlockRange>> partnerSegments;
    int32_t lastError = 0;
    // Borrowed for one transfer; a transfer clears it when it ends.
    IProgressUI* progress = nullptr;
    uint32_t formatCode = 3;  // 3 until a card check found the signature, then 0
};

}  // namespace QVLib::QV
