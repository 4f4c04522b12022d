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
        : mStream(byteOrderTag), mLittleEndian(byteOrderTag == CByteOrderStream::kLittleEndian) {}

    ~CIffWaveFile() override {
        if (!StreamAccess::IsOpen(mStream)) return;
        FlushSamples();
        mStream.stream.Close();
    }

    uint64_t GetFileSize(const BlockRange& range, uint32_t channels) override {
        const uint64_t blocks = range.end > range.first ? range.end - range.first : 0;
        return GetHeaderSize() + blocks * channels * (WaveFileDetail::kSamplesPerBlock * 2);
    }

    const std::string& GetPath() const override { return mPath; }
    FM::VolumeRef GetVolume() const override { return mVolume; }

    bool Open(FM::VolumeRef vol, const std::string& filePath, uint32_t mode) override {
        using namespace WaveFileDetail;
        // Samples held for a file still open go to it before the stream
        // closes it; the new file starts with none.
        if (StreamAccess::IsOpen(mStream)) FlushSamples();
        mPendingSize = 0;
        mRunSize = 0;
        mSamplesLost = false;
        mVolume = vol;
        mPath = filePath;
        mOpenMode = mode & ~kBinary;
        const bool riff = TContainer().Header().id == kRiffId;
        const FM::FourCC fileType = riff ? FM::FourCharCode("WAVE") : FM::FourCharCode("AIFF");
        const FM::FourCC creator = riff ? FM::FourCharCode("????") : FM::FourCharCode("TVOD");
        uint32_t streamMode = mOpenMode | kBinary;
        // A new export file must not keep the tail of a longer old one; the
        // header pass (in and out) rewrites in place and never cuts.
        if ((mOpenMode & kOut) && !(mOpenMode & kIn)) streamMode |= kTrunc;
        mStream.stream.Open(mVolume, mPath.c_str(), streamMode, fileType, creator);
        if (!StreamAccess::Good(mStream)) return false;
        if (mOpenMode == kIn) {
            TContainer container;
            CChunkIterator it(mStream);
            if (!it.Enter(container)) return false;
            if (!StreamAccess::SeekRead(mStream, 0)) return false;
        }
        return StreamAccess::Good(mStream);
    }

    bool Rewind() override {
        using namespace WaveFileDetail;
        if (!FlushSamples()) return false;
        if ((mOpenMode & kIn) && !StreamAccess::SeekRead(mStream, 0)) return false;
        if ((mOpenMode & kOut) && !StreamAccess::SeekWrite(mStream, 0)) return false;
        return StreamAccess::Good(mStream);
    }

    bool SeekData(uint32_t byteOffset) override {
        using namespace WaveFileDetail;
        if (!FlushSamples()) return false;
        if (mOpenMode == kIn) {
            // A file from elsewhere: the samples are where its first
            // sample-data chunk says.
            if (!StreamAccess::SeekRead(mStream, 0)) return false;
            TContainer container;
            bool found = false;
            const bool walked = WalkChildren(mStream, container, [&](CChunkIterator&, const CChunk::CHeader& h) {
                if (!(h.id == TSampleData::Id())) return WalkStep::Continue;
                found = TSampleData::SeekToSamples(mStream, h, byteOffset);
                return found ? WalkStep::Stop : WalkStep::Fail;
            });
            return walked && found && StreamAccess::Good(mStream);
        }
        // A file this library writes: the samples follow its fixed header.
        const int64_t target = int64_t(GetHeaderSize()) + int64_t(byteOffset);
        if ((mOpenMode & kIn) && !StreamAccess::SeekRead(mStream, target)) return false;
        if ((mOpenMode & kOut) && !StreamAccess::SeekWrite(mStream, target)) return false;
        return StreamAccess::Good(mStream);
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
        const int64_t at = mStream.stream.TellRead();
        if (at < 0 || bytes > mStream.stream.Size() - at) return ReadFramesOneByOne(blocks, count);
        mBuffer.resize(size_t(bytes));
        if (!StreamAccess::ReadRaw(mStream, mBuffer.data(), bytes)) return false;
        const uint8_t* const in = mBuffer.data();
        const bool little = mLittleEndian;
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

    bool ReadStoredFrames(uint8_t* bytes, size_t count, size_t& delivered) override {
        delivered = 0;
        if (!FlushSamples()) return false;
        CForkStream& stream = mStream.stream;
        const int64_t at = stream.TellRead();
        if (at < 0) return false;
        // Never past the file's end, as frame by frame.
        const size_t wanted = size_t(std::clamp<int64_t>(stream.Size() - at, 0, int64_t(count)));
        if (wanted != 0) {
            stream.Read(bytes, int64_t(wanted));
            delivered =
                stream.Good() ? wanted : size_t(std::clamp<int64_t>(stream.Position() - at, 0, int64_t(wanted)));
        }
        return delivered == count;
    }

    bool WriteBlock(const std::vector<CSampleBlock*>& blocks) override {
        using namespace WaveFileDetail;
        // A mono block in host order that leaves room in the buffer, as in
        // nearly every call of a mono WAV export: only the copy. The general
        // path below gives the same bytes.
        // Pays, with WriteBlockAny out of line: bench_export about 25% (16-bit), 8% (8-bit) faster.
        if (blocks.size() == 1 && mHostOrder && blocks[0] != nullptr &&
            mRunSize + kSamplesPerBlock * 2 < mRunCapacity) {
            std::memcpy(mPending.data() + mPendingSize, blocks[0]->samples.data(), kSamplesPerBlock * 2);
            mPendingSize += kSamplesPerBlock * 2;
            mRunSize += kSamplesPerBlock * 2;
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
        // in mPending and reach the stream as whole windows together.
        const size_t channels = blocks.size();
        const size_t bytes = channels * kSamplesPerBlock * 2;
        if (!MakeRoom(bytes)) return false;
        uint8_t* const out = mPending.data() + mPendingSize;
        const bool little = mLittleEndian;
        if (channels == 1 && mHostOrder) {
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
        mPendingSize += bytes;
        mRunSize += bytes;
        // A full buffer goes at once, so a failure shows at the block that
        // filled it.
        if (mRunSize == mRunCapacity) return FlushSamples(true);
        return true;
    }

    bool SamplesLittleEndian() const override { return mLittleEndian; }

    uint32_t RunRoom(uint32_t blockBytes) const override {
        const size_t capacity = RunCapacityFor(blockBytes);
        return uint32_t(std::max<size_t>((capacity > mRunSize ? capacity - mRunSize : 0) / blockBytes, 1));
    }

    uint32_t RunBlocks(uint32_t blockBytes) const override {
        return uint32_t(std::max<size_t>(RunCapacityFor(blockBytes) / blockBytes, 1));
    }

    bool WriteRun(uint8_t* bytes, size_t lead, uint32_t blocks, uint32_t blockBytes) override {
        if (blocks == 0) return true;
        if (blockBytes == 0) return false;
        // Piece by piece as WriteBlockAny takes block by block: a run that
        // the piece fills goes to the file at once.
        size_t room = lead;  // caller's bytes before `bytes` that may be used
        while (blocks > 0) {
            if (!MakeRoom(blockBytes)) return false;
            const uint32_t n = uint32_t(std::min<size_t>(blocks, (mRunCapacity - mRunSize) / blockBytes));
            const size_t size = size_t(n) * blockBytes;
            if (mRunSize + size == mRunCapacity && mPendingSize <= room) {
                // The samples held go in front of the piece, and the two
                // reach the stream from the caller's bytes.
                uint8_t* const run = bytes - mPendingSize;
                if (mPendingSize != 0) std::memmove(run, mPending.data(), mPendingSize);
                if (!FlushRun(run, mPendingSize + size, true)) return false;
            } else {
                std::memcpy(mPending.data() + mPendingSize, bytes, size);
                mPendingSize += size;
                mRunSize += size;
                if (mRunSize == mRunCapacity && !FlushSamples(true)) return false;
            }
            bytes += size;
            room += size;
            blocks -= n;
        }
        return true;
    }

    void ReserveSpace(uint64_t bytes) override {
        if (StreamAccess::IsOpen(mStream)) mStream.stream.ReserveSpace(int64_t(std::min<uint64_t>(bytes, INT64_MAX)));
    }

    bool Close() override {
        if (!StreamAccess::IsOpen(mStream)) return StreamAccess::Good(mStream);
        const bool flushed = FlushSamples();
        mStream.stream.Close();
        // Samples that never reached the stream make the file incomplete,
        // even when the window that failed went out at the close.
        return flushed && !mSamplesLost && StreamAccess::Good(mStream);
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
    bool FlushSamples(bool toBoundary = false) { return FlushRun(mPending.data(), mPendingSize, toBoundary); }

    // FlushSamples of `size` bytes at `data`: the samples held, or those
    // and a run behind them in a caller's buffer.
    bool FlushRun(uint8_t* data, size_t size, bool toBoundary) {
        mRunSize = 0;
        if (size == 0) {
            mPendingSize = 0;
            return true;
        }
        size_t count = size;
        int64_t cut = -1;
        if (toBoundary) {
            const int64_t at = StreamAccess::TellWrite(mStream);
            const int64_t boundary = (at + int64_t(size)) / kWriteAlign * kWriteAlign;
            if (at >= 0 && boundary > at) {
                cut = boundary;
                count = size_t(cut - at);
            }
        }
        const size_t rest = size - count;
        mPendingSize = 0;
        bool written = StreamAccess::WriteRaw(mStream, data, int64_t(count));
        // The window holds the piece's last bytes when the piece did not
        // start on a window of the boundaries (the first one): out with
        // them, so that the window starts empty on the boundary and later
        // pieces go out as whole windows. Nothing moves when it is empty.
        if (written && cut >= 0) written = StreamAccess::SeekWrite(mStream, cut);
        if (!written) {
            mSamplesLost = true;
            return false;
        }
        if (rest != 0) std::memmove(mPending.data(), data + count, rest);
        mPendingSize = rest;
        return true;
    }

    // The capacity of runs of blocks of this size, as WriteBlockAny sets it.
    size_t RunCapacityFor(size_t blockBytes) const {
        return mRunCapacity >= blockBytes ? mRunCapacity : std::max(blockBytes, kPendingBytes);
    }

    // Before a block of `bytes` is taken: a run it would not fit into goes
    // to the file first, and the first block sets the runs' capacity.
    bool MakeRoom(size_t bytes) {
        if (mRunSize + bytes <= mRunCapacity) return true;
        if (!FlushSamples(true)) return false;
        if (mRunCapacity < bytes) {
            mRunCapacity = std::max(bytes, kPendingBytes);
            // Room for the bytes a flush keeps behind the boundary too.
            mPending.resize(mRunCapacity + size_t(kWriteAlign));
        }
        return true;
    }

    FM::VolumeRef mVolume = 0;
    std::string mPath;
    uint32_t mOpenMode = 0;
    CByteOrderStream mStream;

private:
    bool ReadFramesOneByOne(const std::vector<CSampleBlock*>& blocks, uint16_t count) {
        for (uint16_t f = 0; f < count; ++f) {
            for (CSampleBlock* block : blocks) {
                int16_t sample = 0;
                if (!StreamAccess::ReadNumber(mStream, sample)) return false;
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

    bool mLittleEndian;
    // The file's byte order is the host's: a mono block is copied as it is.
    bool mHostOrder = mLittleEndian == (std::endian::native == std::endian::little);
    std::vector<uint8_t> mBuffer;
    // The samples held: those kept behind the last boundary, then the run
    // of blocks taken since the last flush (mRunSize of mRunCapacity bytes).
    std::vector<uint8_t> mPending;
    size_t mPendingSize = 0;
    size_t mRunSize = 0;
    size_t mRunCapacity = 0;
    bool mSamplesLost = false;
};

}  // namespace QVLib::QV
