#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wavefile/BlockRange.h"
#include "card/IProgressUI.h"
#include "card/SongList.h"
#include "card/TakeEventTable.h"
#include "wavefile/WaveFileInfo.h"
#include "platform/filemanager/FileManager.h"

namespace QVLib::QV {

// File type and creator of every card file.
inline constexpr FM::FourCC kCardFileType = FM::FourCharCode("BINA");
inline constexpr FM::FourCC kCardCreator = FM::FourCharCode("QVWC");

// Results of the card check.
inline constexpr int32_t kCardOK = 0;
inline constexpr int32_t kNoCard = 1;
inline constexpr int32_t kCardNotWritable = 3;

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

    // Whether the volume holds a card in `folder` (kCardOK), none (kNoCard),
    // or one that cannot be written (kCardNotWritable). Leaves lastError
    // alone; sets formatCode to 0 once the signature is found.
    int32_t CheckCard(int16_t volume, const std::string& folder);

    // Recognises the card of (volume, folder) and reads its song list.
    bool OpenCard();
    // Loads the take-event table of a song in the song list.
    bool OpenSong(uint16_t songNumber);
    // Describes and identifies the wave file to import.
    bool OpenWaveFile(int16_t volume, const std::string& path);
    // The current segment becomes the whole wave file.
    void SetWholeWaveSegment();
    void SetSegment(const BlockRange& range);
    // Plans the segments of one track or stereo pair for an export.
    void PlanExportSegments(uint8_t slotA, uint8_t slotB, bool stereo, uint32_t kind);
    bool AreSegmentListsEqual();
    uint64_t EstimateWaveFileSize(uint32_t kind, uint32_t channels);
    // Exports the current segment into the wave file described by `wave`.
    bool ExportSegment(uint8_t slotA, uint8_t slotB, bool stereo);
    // Take-data bytes that importing `wave` would need.
    uint64_t ComputeImportSize();
    bool ImportWave();

    int32_t volume = 0;                 // the card's volume reference
    std::string folder;                 // the card's data folder, "Mesval:Qv0"
    std::vector<uint8_t> selection;     // virtual track indices, track * 8 + virtual track
    std::unique_ptr<SongList> songList;
    std::unique_ptr<CTakeEventTable> song;
    std::unique_ptr<CWaveFileInfo> wave;
    std::unique_ptr<BlockRange> segment;
    std::vector<std::unique_ptr<BlockRange>> segments;
    std::vector<std::unique_ptr<BlockRange>> partnerSegments;
    int32_t lastError = 0;
    // Borrowed for one transfer; a transfer clears it when it ends.
    IProgressUI* progress = nullptr;
    uint32_t formatCode = 3;            // 3 until a card check found the signature, then 0
};

}  // namespace QVLib::QV
