#pragma once

// A card with one song to import into, a second volume that holds the wave
// files to import, and independent readers of what an import left on the
// card: the take data decoded straight from its clusters, and the check
// that every take a table lists lies inside the take data.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/ConverterCore.h"
#include "support/SongCardWriter.h"
#include "support/TakeEventWriter.h"
#include "support/TempFolder.h"
#include "support/TestVolume.h"

namespace QVTest {

struct ImportSongSpec {
    int modelRow = 1;
    // The song-information file's length; 98 (82 for model row 0) is the
    // shortest that reads, and ends before the flag byte.
    size_t songInfoLength = kSongInfoBytes;
    bool lowerCaseNames = false;  // every name on the card in lower case
    uint8_t rateCode = 0;
    uint8_t modeCode = 1;  // 8 bits per sample
    uint32_t clusterSize = 16384;
    uint16_t eventCount = 64;
    // The take data before the import; nullopt: no "TAKE_DAT.QV0" at all.
    std::optional<Bytes> takeData = Bytes(2 * 16384, 0x5A);
    // The take-event file; unset: EmptyTakeEvents(eventCount) with the
    // cluster size above.
    std::optional<TakeEventFileContent> takeEvents;
};

// The three files of the song that an import may change.
struct SongFiles {
    Bytes songInfo;
    Bytes takeEvents;
    std::optional<Bytes> takeData;
    bool operator==(const SongFiles&) const = default;
};

class ImportCard {
public:
    static constexpr uint16_t kSong = 1;

    explicit ImportCard(const ImportSongSpec& spec = {}, const TestVolume::Options& cardOptions = {});

    const TestVolume& Card() const { return *mCard; }
    const TestVolume& Source() const { return *mSource; }
    // Paths inside the card volume's host folder.
    std::string SongFolder() const { return mSongFolder; }
    std::string SongInfoRel() const;
    std::string TakeEventsRel() const;
    std::string TakeDataRel() const;

    SongFiles ReadSongFiles() const;
    void WriteSongFiles(const SongFiles& files) const;

    // Every file of the card volume by its relative path.
    std::map<std::string, Bytes> Snapshot() const;
    // The same, as each file's size and a hash of its bytes: for cards
    // with take data too large to hold twice (a file over 64 MiB is hashed
    // over its first and last MiB).
    std::map<std::string, std::string> Fingerprints() const;

    // Writes a wave file onto the source volume; returns its full path.
    std::string AddSource(const std::string& name, const Bytes& bytes) const;
    std::string SourcePath(const std::string& name) const;
    std::string SourceHostPath(const std::string& name) const { return mSource->Folder().HostPath(name); }

    // Opens the card and its song in the core (true when both succeed).
    bool OpenSong(QVLib::QV::CConverterCore& core) const;
    // OpenSong, then the wave file as the whole segment and the selection.
    bool Prepare(QVLib::QV::CConverterCore& core, const std::string& sourceName,
                 const std::vector<uint8_t>& selection) const;

private:
    ImportSongSpec mSpec;
    std::unique_ptr<TestVolume> mCard;
    std::unique_ptr<TestVolume> mSource;
    std::unique_ptr<TestCard> mTestCard;
    std::string mSongFolder;
};

// The samples of one channel of interleaved frames, padded with zeros to a
// whole number of blocks.
std::vector<int16_t> ChannelBlocks(const std::vector<int16_t>& interleaved, uint16_t channels, uint16_t channel);

// The stored bytes that the take data must hold for these samples (whole
// blocks): linear blocks as they stand, compressed ones from the block
// encoder with the carry run on from 0.
Bytes EncodeTake(const std::vector<int16_t>& samples, uint8_t bits);

// The stored bytes of the take of `blocks` blocks at firstCluster, read from
// the take data's clusters; empty when the take does not fit in the file.
Bytes ReadStoredTake(const Bytes& takeData, uint8_t bits, uint32_t clusterSize, uint32_t firstCluster, uint32_t blocks);

// Stored blocks decoded with the carry run on from 0.
std::vector<int16_t> DecodeTake(const Bytes& stored, uint8_t bits);

// Empty when every entry of every virtual track list of the table lies
// inside take data of `takeDataSize` bytes; otherwise what does not.
std::string TakesOutsideTakeData(const QVLib::QV::CTakeEventTable& table, uint64_t takeDataSize);

}  // namespace QVTest
