#pragma once

// What the two chunk-based wave formats share: opening, positioning,
// interleaved sample input and output, closing and the size estimate.
// TContainer is the format's container chunk, TSampleData its sample-data
// chunk, which knows where its first sample lies.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/SampleBlock.h"
#include "fileaccess/ByteOrderStream.h"
#include "fileaccess/ForkStream.h"
#include "wavefile/Chunk.h"
#include "wavefile/IWaveFile.h"
#include "wavefile/StreamAccess.h"

namespace QVLib::QV {

namespace WaveFileDetail {
// The stream's open-mode bits.
constexpr uint32_t kBinary = CForkStream::kBinary;
constexpr uint32_t kIn = CForkStream::kIn;
constexpr uint32_t kOut = CForkStream::kOut;
constexpr uint32_t kTrunc = CForkStream::kTrunc;
constexpr uint32_t kSamplesPerBlock = 16;
}  // namespace WaveFileDetail

template <class TContainer, class TSampleData>
class CIffWaveFile : public IWaveFile {
public:
    explicit CIffWaveFile(uint32_t byteOrderTag)
        : stream(byteOrderTag), littleEndian(byteOrderTag == CByteOrderStream::kLittleEndian) {}

    ~CIffWaveFile() override {
        if (!StreamAccess::IsOpen(stream)) return;
        FlushSamples();
        stream.stream.Close();
    }

    uint64_t GetFileSize(const BlockRange& range, uint32_t channels) override {
        const uint64_t blocks = range.end > range.first ? range.end - range.first : 0;
        return GetHeaderSize() + blocks * channels * (WaveFileDetail::kSamplesPerBlock * 2);
    }

    const std::string& GetPath() const override { return path; }
    FM::VolumeRef GetVolume() const override { return volume; }

    bool Open(FM::VolumeRef vol, const std::string& filePath, uint32_t mode) override {
        using namespace WaveFileDetail;
        // Samples held for a file still open go to it before the stream
        // closes it; the new file starts with none.
        if (StreamAccess::IsOpen(stream)) FlushSamples();
        pendingSize = 0;
        runSize = 0;
        samplesLost = false;
        volume = vol;
        path = filePath;
        openMode = mode & ~kBinary;
        const bool riff = TContainer().Header().id == kRiffId;
        const FM::FourCC fileType = riff ? FM::FourCharCode("WAVE") : FM::FourCharCode("AIFF");
        const FM::FourCC creator = riff ? FM::FourCharCode("????") : FM::FourCharCode("TVOD");
        uint32_t streamMode = openMode | kBinary;
        // A new export file must not keep the tail of a longer old one; the
        // header pass (in and out) rewrites in place and never cuts.
        if ((openMode & kOut) && !(openMode & kIn)) streamMode |= kTrunc;
        stream.stream.Open(volume, path.c_str(), streamMode, fileType, creator);
        if (!StreamAccess::Good(stream)) return false;
        if (openMode == kIn) {
            TContainer container;
            CChunkIterator it(stream);
            if (!it.Enter(container)) return false;
            if (!StreamAccess::SeekRead(stream, 0)) return false;
        }
        return StreamAccess::Good(stream);
    }

    bool Rewind() override {
        using namespace WaveFileDetail;
        if (!FlushSamples()) return false;
        if ((openMode & kIn) && !StreamAccess::SeekRead(stream, 0)) return false;
        if ((openMode & kOut) && !StreamAccess::SeekWrite(stream, 0)) return false;
        return StreamAccess::Good(stream);
    }

    bool SeekData(uint32_t byteOffset) override {
        using namespace WaveFileDetail;
        if (!FlushSamples()) return false;
        if (openMode == kIn) {
            // A file from elsewhere: the samples are where its first
            // sample-data chunk says.
            if (!StreamAccess::SeekRead(stream, 0)) return false;
            TContainer container;
            bool found = false;
            const bool walked = WalkChildren(stream, container, [&](CChunkIterator&, const CChunk::CHeader& h) {
                if (!(h.id == TSampleData::Id())) return WalkStep::Continue;
                found = TSampleData::SeekToSamples(stream, h, byteOffset);
                return found ? WalkStep::Stop : WalkStep::Fail;
            });
            return walked && found && StreamAccess::Good(stream);
        }
        // A file this library writes: the samples follow its fixed header.
        const int64_t target = int64_t(GetHeaderSize()) + int64_t(byteOffset);
        if ((openMode & kIn) && !StreamAccess::SeekRead(stream, target)) return false;
        if ((openMode & kOut) && !StreamAccess::SeekWrite(stream, target)) return false;
        return StreamAccess::Good(stream);
    }

    bool ReadFrames(const std::vector<CSampleBlock*>& blocks, uint16_t count) override {
        using namespace WaveFileDetail;
        if (count == 0) return true;
        if (count > kSamplesPerBlock) return false;
        if (!FlushSamples()) return false;
        // The frames come in as one run of bytes when the file holds all of
        // them, which is what reading sample by sample gives (an import reads
        // every frame of a file this way). Near the file's end they are read
        // sample by sample, so that the frames before the end still arrive.
        const size_t channels = blocks.size();
        const int64_t bytes = int64_t(channels) * count * 2;
        const int64_t at = stream.stream.TellRead();
        if (at < 0 || bytes > stream.stream.Size() - at) return ReadFramesOneByOne(blocks, count);
        buffer.resize(size_t(bytes));
        if (!StreamAccess::ReadRaw(stream, buffer.data(), bytes)) return false;
        const uint8_t* const in = buffer.data();
        const bool little = littleEndian;
        for (size_t c = 0; c < channels; ++c) {
            CSampleBlock* const block = blocks[c];
            if (!block) continue;  // a channel read and discarded
            int16_t* const out = block->samples.data();
            for (uint32_t f = 0; f < count; ++f) {
                const uint8_t* sample = in + (f * channels + c) * 2;
                const uint16_t v = little ? uint16_t(sample[0] | sample[1] << 8) : uint16_t(sample[0] << 8 | sample[1]);
                out[f] = int16_t(v);
            }
        }
        return true;
    }

    bool WriteBlock(const std::vector<CSampleBlock*>& blocks) override {
        using namespace WaveFileDetail;
        // A mono block in host order that leaves room in the buffer, as in
        // nearly every call of a mono WAV export: only the copy. The general
        // path below gives the same bytes.
        // Pays, with WriteBlockAny out of line: bench_export about 25% (16-bit), 8% (8-bit) faster.
        if (blocks.size() == 1 && hostOrder && blocks[0] != nullptr &&
            runSize + kSamplesPerBlock * 2 < runCapacity) {
            std::memcpy(pending.data() + pendingSize, blocks[0]->samples.data(), kSamplesPerBlock * 2);
            pendingSize += kSamplesPerBlock * 2;
            runSize += kSamplesPerBlock * 2;
            return true;
        }
        return WriteBlockAny(blocks);
    }

    // WriteBlock in every case. Kept out of the call above, whose few
    // instructions would otherwise wait for this one's register saves.
    [[gnu::noinline]] bool WriteBlockAny(const std::vector<CSampleBlock*>& blocks) {
        using namespace WaveFileDetail;
        if (blocks.empty()) return true;
        for (const CSampleBlock* block : blocks) {
            if (!block) return false;
        }
        // One block of every channel becomes one run of bytes in the file's
        // order, which is what writing sample by sample produces. Runs wait
        // in `pending` and reach the stream as whole windows together.
        const size_t channels = blocks.size();
        const size_t bytes = channels * kSamplesPerBlock * 2;
        if (runSize + bytes > runCapacity) {
            if (!FlushSamples(true)) return false;
            if (runCapacity < bytes) {
                runCapacity = std::max(bytes, kPendingBytes);
                // Room for the bytes a flush keeps behind the boundary too.
                pending.resize(runCapacity + size_t(kWriteAlign));
            }
        }
        uint8_t* const out = pending.data() + pendingSize;
        const bool little = littleEndian;
        if (channels == 1 && hostOrder) {
            // A copy of fixed length: a block is too short for a string move.
            std::memcpy(out, blocks[0]->samples.data(), kSamplesPerBlock * 2);
        } else {
            // Channel by channel, with the byte order in a local: byte stores
            // may alias anything, and would otherwise make the compiler reload
            // the block pointers and the flag for every sample.
            for (size_t c = 0; c < channels; ++c) {
                const int16_t* in = blocks[c]->samples.data();
                for (uint32_t f = 0; f < kSamplesPerBlock; ++f) {
                    const uint16_t v = uint16_t(in[f]);
                    uint8_t* at = out + (f * channels + c) * 2;
                    at[0] = uint8_t(little ? v & 0xFF : v >> 8);
                    at[1] = uint8_t(little ? v >> 8 : v & 0xFF);
                }
            }
        }
        pendingSize += bytes;
        runSize += bytes;
        // A full buffer goes at once, so a failure shows at the block that
        // filled it.
        if (runSize == runCapacity) return FlushSamples(true);
        return true;
    }

    bool Close() override {
        if (!StreamAccess::IsOpen(stream)) return StreamAccess::Good(stream);
        const bool flushed = FlushSamples();
        stream.stream.Close();
        // Samples that never reached the stream make the file incomplete,
        // even when the window that failed went out at the close.
        return flushed && !samplesLost && StreamAccess::Good(stream);
    }

    // Bytes of this library's header before the first sample.
    virtual uint32_t GetHeaderSize() const = 0;

protected:
    // Hands the samples that WriteBlock holds to the stream; every other
    // use of the stream comes after it. False, and the samples are lost,
    // when the stream fails.
    //
    // toBoundary (a full buffer): only the samples up to the last multiple
    // of kWriteAlign in the file go, and the rest (less than that) waits at
    // the buffer's start, before the next run. The header puts the first
    // sample at an odd offset; without this every platform write would
    // start and end inside a page, which the system's cache handles
    // markedly slower than writes on large aligned boundaries. The bytes in
    // the file, and the blocks at which failures show, are the same.
    bool FlushSamples(bool toBoundary = false) {
        runSize = 0;
        if (pendingSize == 0) return true;
        size_t count = pendingSize;
        int64_t cut = -1;
        if (toBoundary) {
            const int64_t at = StreamAccess::TellWrite(stream);
            const int64_t boundary = (at + int64_t(pendingSize)) / kWriteAlign * kWriteAlign;
            if (at >= 0 && boundary > at) {
                cut = boundary;
                count = size_t(cut - at);
            }
        }
        const size_t rest = pendingSize - count;
        pendingSize = 0;
        bool written = StreamAccess::WriteRaw(stream, pending.data(), int64_t(count));
        // The window holds the piece's last bytes when the piece did not
        // start on a window of the boundaries (the first one): out with
        // them, so that the window starts empty on the boundary and later
        // pieces go out as whole windows. Nothing moves when it is empty.
        if (written && cut >= 0) written = StreamAccess::SeekWrite(stream, cut);
        if (!written) {
            samplesLost = true;
            return false;
        }
        if (rest != 0) std::memmove(pending.data(), pending.data() + count, rest);
        pendingSize = rest;
        return true;
    }

    FM::VolumeRef volume = 0;
    std::string path;
    uint32_t openMode = 0;
    CByteOrderStream stream;

private:
    bool ReadFramesOneByOne(const std::vector<CSampleBlock*>& blocks, uint16_t count) {
        for (uint16_t f = 0; f < count; ++f) {
            for (CSampleBlock* block : blocks) {
                int16_t sample = 0;
                if (!StreamAccess::ReadNumber(stream, sample)) return false;
                if (block) block->samples[f] = sample;
            }
        }
        return true;
    }

    // 128 windows: one platform write per 256 KiB of samples, a whole
    // number of mono and of stereo blocks.
    static constexpr size_t kPendingBytes = 128 * size_t(CForkStream::kWindowSize);
    // A full buffer's write ends at a multiple of this in the file.
    static constexpr int64_t kWriteAlign = int64_t(kPendingBytes);

    bool littleEndian;
    // The file's byte order is the host's: a mono block is copied as it is.
    bool hostOrder = littleEndian == (std::endian::native == std::endian::little);
    std::vector<uint8_t> buffer;
    // The samples held: those kept behind the last boundary, then the run
    // of blocks taken since the last flush (runSize of runCapacity bytes).
    std::vector<uint8_t> pending;
    size_t pendingSize = 0;
    size_t runSize = 0;
    size_t runCapacity = 0;
    bool samplesLost = false;
};

}  // namespace QVLib::QV
