/*
 * Sets up a card volume with one song and a second volume for source wave files, and brings a core
 * to the point where an import can start. The path methods are shared by the constructor,
 * ReadSongFiles and WriteSongFiles, so they agree on each file's name and case. Snapshot and
 * Fingerprints record the card's state for comparison. The free functions work on take data: they
 * encode, read back and decode it, and check that takes lie inside the file.
 */
#include "support/ImportCard.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codec/BlockDecoder.h"
#include "support/CardWriter.h"
#include "support/TakeData.h"
#include "support/TakeDataImage.h"

using namespace QVLib::QV;

namespace QVTest {

namespace {
// A block holds 16 samples of one channel, so at `bits` per sample it takes 16 * bits / 8 = 2 *
// bits bytes.
constexpr uint32_t kFramesPerBlock = 16;
}  // namespace

// mTestCard is built on *mCard, so mCard must be initialised first; the order in which the class
// declares its members decides that.
ImportCard::ImportCard(const ImportSongSpec& spec, const TestVolume::Options& cardOptions)
    : mSpec(spec),
      mCard(std::make_unique<TestVolume>(cardOptions)),
      mSource(std::make_unique<TestVolume>()),
      mTestCard(std::make_unique<TestCard>(
          *mCard, spec.lowerCaseNames ? TestCard::Options::LowerCase() : TestCard::Options{})) {
    SongInfoSpec info;
    info.modelRow = spec.modelRow;
    info.rateCode = spec.rateCode;
    info.modeCode = spec.modeCode;
    info.length = spec.songInfoLength;
    mSongFolder = mTestCard->AddSong(kSong, info);
    TakeEventFileContent events = spec.takeEvents ? *spec.takeEvents : EmptyTakeEvents(spec.eventCount);
    // Ready-made take events keep their own cluster size; the spec's applies only to the empty
    // table built here.
    if (!spec.takeEvents) events.clusterSize = spec.clusterSize;
    mCard->Folder().WriteFile(TakeEventsRel(), TakeEventFileBytes(events));
    if (spec.takeData) mCard->Folder().WriteFile(TakeDataRel(), *spec.takeData);
}

std::string ImportCard::SongInfoRel() const {
    return mSongFolder + "/" + mTestCard->Cased(SongInfoFileNameFor(mSpec.modelRow));
}
std::string ImportCard::TakeEventsRel() const { return mSongFolder + "/" + mTestCard->Cased("TAKE_EVT.QV0"); }
std::string ImportCard::TakeDataRel() const { return mSongFolder + "/" + mTestCard->Cased("TAKE_DAT.QV0"); }

SongFiles ImportCard::ReadSongFiles() const {
    SongFiles files;
    files.songInfo = mCard->Folder().ReadFile(SongInfoRel());
    files.takeEvents = mCard->Folder().ReadFile(TakeEventsRel());
    // A missing file leaves takeData unset, which differs from an empty file; WriteSongFiles then
    // removes the file, so writing back what was read restores either state.
    if (mCard->Folder().Exists(TakeDataRel())) files.takeData = mCard->Folder().ReadFile(TakeDataRel());
    return files;
}

void ImportCard::WriteSongFiles(const SongFiles& files) const {
    mCard->Folder().WriteFile(SongInfoRel(), files.songInfo);
    mCard->Folder().WriteFile(TakeEventsRel(), files.takeEvents);
    if (files.takeData)
        mCard->Folder().WriteFile(TakeDataRel(), *files.takeData);
    else
        std::filesystem::remove(mCard->Folder().HostPath(TakeDataRel()));
}

// Maps each regular file's path, relative to the card's folder, to its bytes. Folders get no
// entry, so an added empty folder does not show.
std::map<std::string, Bytes> ImportCard::Snapshot() const {
    std::map<std::string, Bytes> files;
    const std::filesystem::path root = mCard->Folder().Path();
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        const std::string rel = std::filesystem::relative(item.path(), root).string();
        files[rel] = mCard->Folder().ReadFile(rel);
    }
    return files;
}

std::map<std::string, std::string> ImportCard::Fingerprints() const {
    constexpr uint64_t kWhole = 64 << 20;
    constexpr uint64_t kEnds = 1 << 20;
    std::map<std::string, std::string> out;
    const std::filesystem::path root = mCard->Folder().Path();
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        const uint64_t size = item.file_size();
        std::ifstream in(item.path(), std::ios::binary);
        uint64_t hash = 1469598103934665603ull;
        auto mix = [&](uint64_t from, uint64_t count) {
            in.seekg(std::streamoff(from));
            std::vector<char> buffer(size_t(std::min<uint64_t>(count, kEnds)));
            while (count > 0 && in) {
                const uint64_t n = std::min<uint64_t>(count, buffer.size());
                in.read(buffer.data(), std::streamsize(n));
                // gcount covers a read that comes up short; the failed stream then ends the loop.
                for (uint64_t i = 0; i < uint64_t(in.gcount()); ++i)
                    hash = (hash ^ uint8_t(buffer[i])) * 1099511628211ull;
                count -= n;
            }
        };
        if (size <= kWhole) {
            mix(0, size);
        } else {
            mix(0, kEnds);
            mix(size - kEnds, kEnds);
        }
        out[std::filesystem::relative(item.path(), root).string()] = std::to_string(size) + ":" + std::to_string(hash);
    }
    return out;
}

std::string ImportCard::AddSource(const std::string& name, const Bytes& bytes) const {
    mSource->Folder().WriteFile(name, bytes);
    return SourcePath(name);
}

std::string ImportCard::SourcePath(const std::string& name) const { return mSource->Name() + ":" + name; }

// Clears the core's last error, song list and song first, so a core used before carries none of
// them into this card.
bool ImportCard::OpenSong(CConverterCore& core) const {
    core.volume = mCard->Ref();
    core.folder = kCardFolder;
    core.lastError = 0;
    core.songList.reset();
    core.song.reset();
    return core.OpenCard() && core.OpenSong(kSong);
}

// Stops at the first step that fails, before the selection is set. The wave file must be open
// before the segment can cover the whole of it.
bool ImportCard::Prepare(CConverterCore& core, const std::string& sourceName,
                         const std::vector<uint8_t>& selection) const {
    if (!OpenSong(core)) return false;
    if (!core.OpenWaveFile(mSource->Ref(), SourcePath(sourceName))) return false;
    core.SetWholeWaveSegment();
    core.selection = selection;
    return true;
}

// Takes every `channels`-th sample, which must be at least 1 for the loop to advance, and pads
// with silence to whole blocks: 20 samples become (20 + 15) / 16 * 16 = 32.
std::vector<int16_t> ChannelBlocks(const std::vector<int16_t>& interleaved, uint16_t channels, uint16_t channel) {
    std::vector<int16_t> out;
    for (size_t i = channel; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
    out.resize((out.size() + kFramesPerBlock - 1) / kFramesPerBlock * kFramesPerBlock, 0);
    return out;
}

// Copies the blocks out one by one, so the result has no gaps at cluster ends and compares
// directly with ReadStoredTake. Samples beyond the last whole block are left out; ChannelBlocks
// pads them beforehand.
Bytes EncodeTake(const std::vector<int16_t>& samples, uint8_t bits) {
    TakeDataImage image(bits, 16384);
    const uint16_t first = image.AddTake(samples);
    Bytes out;
    for (uint32_t b = 0; b < samples.size() / kFramesPerBlock; ++b)
        out.insert(out.end(), image.Block(first, b), image.Block(first, b) + 2u * bits);
    return out;
}

Bytes ReadStoredTake(const Bytes& takeData, uint8_t bits, uint32_t clusterSize, uint32_t firstCluster,
                     uint32_t blocks) {
    const TakeLayout layout{bits, clusterSize};
    Bytes out;
    for (uint32_t b = 0; b < blocks; ++b) {
        const Bytes block = TakeBlockAt(takeData, layout, uint16_t(firstCluster), b);
        // One block that cannot be read empties the whole result, so a partial take is not
        // mistaken for a complete one.
        if (block.empty()) return {};
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Decodes the bytes as one unbroken take: the carry starts at 0 and runs from block to block, so
// `stored` must begin at the take's first block. Trailing bytes short of a block are ignored.
std::vector<int16_t> DecodeTake(const Bytes& stored, uint8_t bits) {
    const uint32_t blockBytes = 2u * bits;
    std::vector<int16_t> out;
    CBlockDecoder decoder;
    int32_t carry = 0;
    int16_t samples[kFramesPerBlock];
    for (size_t at = 0; at + blockBytes <= stored.size(); at += blockBytes) {
        if (bits == 16) {
            for (uint32_t i = 0; i < kFramesPerBlock; ++i)
                samples[i] = int16_t(stored[at + 2 * i] | stored[at + 2 * i + 1] << 8);
        } else {
            carry = decoder.DecodeBlock(&stored[at], samples, carry, bits);
        }
        out.insert(out.end(), samples, samples + kFramesPerBlock);
    }
    return out;
}

// Returns an empty string when every listed take ends inside the file, otherwise one note for each
// that does not.
std::string TakesOutsideTakeData(const CTakeEventTable& table, uint64_t takeDataSize) {
    const TakeLayout layout{table.GetBitsPerSample(), table.clusterSize};
    std::ostringstream out;
    if (layout.bits == 0 || layout.BlocksPerCluster() == 0) return "a table of no known format";
    for (size_t slot = 0; slot < table.trackLists.size(); ++slot) {
        table.ForEachInList(table.trackLists[slot], [&](uint16_t index, const TakeEntry& e) {
            const uint64_t blocks = uint64_t(e.offset) + e.length;
            // Without this, blocks - 1 would wrap around for an entry with offset and length 0.
            // With offset 4 and length 10 the last block is 13.
            if (blocks == 0) return;
            // The last block's bytes must be in the file; the rest of its
            // cluster need not be.
            const uint64_t end = layout.BlockOffset(uint16_t(e.take), blocks - 1) + layout.BlockBytes();
            if (end > takeDataSize)
                out << "slot " << slot << " entry " << index << " ends at byte " << end << " of " << takeDataSize
                    << "; ";
        });
    }
    return out.str();
}

}  // namespace QVTest
