/*
 * Round-trips 16-bit interleaved samples through the objects that CreateWaveFile returns. Export
 * splits the samples into one 16-frame block per channel and writes them, then opens the file
 * again to add the format. Import reads the format first, because its channel and frame counts
 * decide how many blocks to allocate and how far to read. The files live in the fixture's volume,
 * which the helpers reach by volume path or through its host folder.
 */
#pragma once

// Shared by the wave file tests: a test volume holding the files, and the
// two passes through which the export writes a file and the import reads it.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "codec/SampleBlock.h"
#include "fileaccess/ByteOrderStream.h"
#include "support/TestVolume.h"
#include "support/WaveFileWriter.h"
#include "wavefile/IWaveFile.h"
#include "wavefile/WaveFileInfo.h"

namespace QVLib::QV {

// Wave kinds by name in test messages.
inline std::ostream& operator<<(std::ostream& out, WaveKind kind) {
    switch (kind) {
    case WaveKind::Wav: return out << "WAV";
    case WaveKind::WavBext: return out << "WAV with bext";
    case WaveKind::Aiff: return out << "AIFF";
    case WaveKind::Unknown: return out << "unknown kind";
    }
    // A value outside the enumerators matches no case and prints as its number.
    return out << "kind " << uint32_t(kind);
}

}  // namespace QVLib::QV

namespace QVTest {

using QVLib::QV::CSampleBlock;
using QVLib::QV::CWaveFileInfo;
using QVLib::QV::IWaveFile;
using QVLib::QV::WaveKind;

class WaveFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return ":" + name; }
    std::string HostPath(const std::string& name) const { return volume.Folder().HostPath(name); }
    void Put(const std::string& name, const Bytes& bytes) const { volume.Folder().WriteFile(name, bytes); }
    Bytes Get(const std::string& name) const { return volume.Folder().ReadFile(name); }
    FM::VolumeRef Vol() const { return volume.Ref(); }

    CWaveFileInfo Info(const std::string& name, WaveKind kind) const { return CWaveFileInfo(Vol(), Path(name), kind); }

    // The export's two passes: the samples block by block from the header
    // size on, then the header around them. frames must be whole blocks.
    bool Export(WaveKind kind, const std::string& name, uint16_t channels, uint32_t rate,
                const std::vector<int16_t>& samples, uint32_t startBlock = 0) const {
        // Stereo input of 64 samples gives 32 frames, so two blocks are written. With 40 frames
        // the loop would start a third block at frame 32 and index past the end of samples.
        const uint32_t frames = uint32_t(samples.size() / channels);
        // Holds ownership while blocks carries the raw pointers that WriteBlock takes; both keep
        // channel order.
        std::vector<std::unique_ptr<CSampleBlock>> owned;
        std::vector<CSampleBlock*> blocks;
        for (uint16_t c = 0; c < channels; ++c) {
            owned.push_back(std::make_unique<CSampleBlock>(16));
            blocks.push_back(owned.back().get());
        }
        {
            auto file = QVLib::QV::CreateWaveFile(kind);
            if (!file || !file->Open(Vol(), Path(name), IWaveFile::kModeWrite) || !file->SeekData(0)) return false;
            for (uint32_t b = 0; b * 16 < frames; ++b) {
                // Takes frame f of block b out of the interleaved input: with two channels, b = 1,
                // f = 2 and c = 1 read samples[37].
                for (uint32_t f = 0; f < 16; ++f)
                    for (uint16_t c = 0; c < channels; ++c)
                        blocks[c]->samples[f] = samples[(size_t(b) * 16 + f) * channels + c];
                if (!file->WriteBlock(blocks)) return false;
            }
            // A failure in Close fails the export, and the scope then destroys this object before
            // the header pass opens the same path.
            if (!file->Close()) return false;
        }
        auto header = QVLib::QV::CreateWaveFile(kind);
        CWaveFileInfo info(Vol(), Path(name), kind);
        info.channels = channels;
        info.sampleRate = rate;
        info.frameCount = frames;
        info.startBlock = startBlock;
        return header->Open(Vol(), Path(name), IWaveFile::kModeReadWrite) && header->WriteFormat(info) &&
               header->Close();
    }

    // The import's reading: format first, then every frame from the start.
    bool Import(WaveKind kind, const std::string& name, CWaveFileInfo& info, std::vector<int16_t>& samples) const {
        // Replaces whatever the caller passed in, so no values from an earlier import remain.
        info = CWaveFileInfo(Vol(), Path(name), kind);
        {
            auto file = QVLib::QV::CreateWaveFile(kind);
            if (!file->Open(Vol(), Path(name), IWaveFile::kModeRead) || !file->ReadFormat(info)) return false;
        }
        auto file = QVLib::QV::CreateWaveFile(kind);
        if (!file->Open(Vol(), Path(name), IWaveFile::kModeRead) || !file->SeekData(0)) return false;
        std::vector<std::unique_ptr<CSampleBlock>> owned;
        std::vector<CSampleBlock*> blocks;
        for (uint16_t c = 0; c < info.channels; ++c) {
            owned.push_back(std::make_unique<CSampleBlock>(16));
            blocks.push_back(owned.back().get());
        }
        samples.clear();
        for (uint32_t done = 0; done < info.frameCount;) {
            // The last read may be short, and count never exceeds the 16 samples a block holds: 40
            // frames are read as 16, 16 and 8.
            const uint16_t count = uint16_t(std::min<uint32_t>(16, info.frameCount - done));
            if (!file->ReadFrames(blocks, count)) return false;
            for (uint16_t f = 0; f < count; ++f)
                for (auto* b : blocks) samples.push_back(b->samples[f]);
            done += count;
        }
        return true;
    }

    TestVolume volume;
};

}  // namespace QVTest
