#include "support/ImportCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codec/BlockDecoder.h"
#include "codec/BlockEncoder.h"
#include "support/CardWriter.h"

using namespace QVLib::QV;

namespace QVTest {

namespace {

constexpr uint32_t kFramesPerBlock = 16;

// Bytes of a cluster that hold blocks: whole pairs of blocks, as the
// recorder lays them out.
uint32_t UsedBytes(uint8_t bits, uint32_t clusterSize) {
    const uint32_t pair = 4u * bits;
    return clusterSize / pair * pair;
}

}  // namespace

uint8_t ImportBitsOfMode(uint8_t modeCode) {
    static constexpr uint8_t kBits[] = {16, 8, 6, 5, 4};
    return modeCode < 5 ? kBits[modeCode] : 0;
}

ImportCard::ImportCard(const ImportSongSpec& spec, const TestVolume::Options& cardOptions)
    : mSpec(spec),
      mCard(std::make_unique<TestVolume>(cardOptions)),
      mSource(std::make_unique<TestVolume>()),
      mTestCard(std::make_unique<TestCard>(*mCard)) {
    mSongFolder = mTestCard->AddSong(kSong, spec.modelRow, spec.rateCode, spec.modeCode);
    TakeEventFileContent events = spec.takeEvents ? *spec.takeEvents : EmptyTakeEvents(spec.eventCount);
    if (!spec.takeEvents) events.clusterSize = spec.clusterSize;
    WriteTakeEventFile(mCard->Folder().HostPath(mSongFolder), events);
    if (spec.takeData) mCard->Folder().WriteFile(TakeDataRel(), *spec.takeData);
}

std::string ImportCard::SongInfoRel() const { return mSongFolder + "/" + SongInfoFileNameFor(mSpec.modelRow); }

SongFiles ImportCard::ReadSongFiles() const {
    SongFiles files;
    files.songInfo = mCard->Folder().ReadFile(SongInfoRel());
    files.takeEvents = mCard->Folder().ReadFile(TakeEventsRel());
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

bool ImportCard::OpenSong(CConverterCore& core) const {
    core.volume = mCard->Ref();
    core.folder = kCardFolder;
    core.lastError = 0;
    core.songList.reset();
    core.song.reset();
    return core.OpenCard() && core.OpenSong(kSong);
}

bool ImportCard::Prepare(CConverterCore& core, const std::string& sourceName,
                         const std::vector<uint8_t>& selection) const {
    if (!OpenSong(core)) return false;
    if (!core.OpenWaveFile(mSource->Ref(), SourcePath(sourceName))) return false;
    core.SetWholeWaveSegment();
    core.selection = selection;
    return true;
}

std::vector<int16_t> ChannelBlocks(const std::vector<int16_t>& interleaved, uint16_t channels, uint16_t channel) {
    std::vector<int16_t> out;
    for (size_t i = channel; i < interleaved.size(); i += channels)
        out.push_back(interleaved[i]);
    out.resize((out.size() + kFramesPerBlock - 1) / kFramesPerBlock * kFramesPerBlock, 0);
    return out;
}

Bytes EncodeTake(const std::vector<int16_t>& samples, uint8_t bits) {
    Bytes out;
    CBlockEncoder encoder;
    int32_t carry = 0;
    Bytes block(2u * bits);
    for (size_t b = 0; b + kFramesPerBlock <= samples.size(); b += kFramesPerBlock) {
        if (bits == 16) {
            for (uint32_t i = 0; i < kFramesPerBlock; ++i) {
                const auto v = uint16_t(samples[b + i]);
                block[2 * i] = uint8_t(v);
                block[2 * i + 1] = uint8_t(v >> 8);
            }
        } else {
            carry = encoder.EncodeBlock(&samples[b], block.data(), carry, bits);
        }
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

Bytes ReadStoredTake(const Bytes& takeData, uint8_t bits, uint32_t clusterSize, uint32_t firstCluster,
                     uint32_t blocks) {
    const uint32_t blockBytes = 2u * bits;
    const uint32_t perCluster = UsedBytes(bits, clusterSize) / blockBytes;
    Bytes out;
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint64_t at = (uint64_t(firstCluster) + b / perCluster) * clusterSize + uint64_t(b % perCluster) * blockBytes;
        if (at + blockBytes > takeData.size()) return {};
        out.insert(out.end(), takeData.begin() + int64_t(at), takeData.begin() + int64_t(at + blockBytes));
    }
    return out;
}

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

std::string TakesOutsideTakeData(const CTakeEventTable& table, uint64_t takeDataSize) {
    const uint8_t bits = table.GetBitsPerSample();
    const uint32_t blockBytes = 2u * bits;
    const uint32_t perCluster = bits ? UsedBytes(bits, table.clusterSize) / blockBytes : 0;
    std::ostringstream out;
    for (size_t slot = 0; slot < table.trackLists.size(); ++slot) {
        table.ForEachInList(table.trackLists[slot], [&](uint16_t index, const TakeEntry& e) {
            if (perCluster == 0) return;
            const uint64_t lastBlock = uint64_t(e.offset) + e.length;
            if (lastBlock == 0) return;
            const uint64_t clusters = (lastBlock + perCluster - 1) / perCluster;
            // The last block's bytes must be in the file; the rest of its
            // cluster need not be.
            const uint64_t lastAt = (uint64_t(uint16_t(e.take)) + clusters - 1) * table.clusterSize +
                                    ((lastBlock - 1) % perCluster + 1) * blockBytes;
            if (lastAt > takeDataSize)
                out << "slot " << slot << " entry " << index << " ends at byte " << lastAt << " of " << takeDataSize
                    << "; ";
        });
    }
    return out.str();
}

}  // namespace QVTest
