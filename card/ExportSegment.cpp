// Export: planning the files of a track or stereo pair, and writing one
// segment of it into a wave file.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/RunBuffer.h"
#include "card/SongFormat.h"
#include "card/TakeDataFile.h"
#include "card/TakeEventTable.h"
#include "card/TrackRuns.h"
#include "card/TransferWorker.h"
#include "card/WaveWriter.h"
#include "codec/SampleBlock.h"
#include "fileaccess/PathUtils.h"
#include "wavefile/IWaveFile.h"
#include "wavefile/WaveFileInfo.h"

namespace QVLib::QV {

namespace {

constexpr uint32_t kSamplesPerBlock = 16;
// The most frames a wave file takes, all channels together, so that its
// sizes stay within the 32-bit fields of either format.
constexpr uint64_t kMaxFrameSamples = 0x3FFFFFE5;

// The kinds a file can be written in.
bool IsFileKind(WaveKind kind) { return kind == WaveKind::Wav || kind == WaveKind::WavBext || kind == WaveKind::Aiff; }

// WAV and AIFF hold the whole track; other kinds get one file per take.
bool IsWholeTrackKind(WaveKind kind) { return kind == WaveKind::Wav || kind == WaveKind::Aiff; }

// Update for the blocks [first, end) in turn; the first that it refuses, or
// end. A function of its own: within the segment's loop the compiler kept
// the progress and the run's end in memory and loaded them again for every
// call; with them in registers the calls take about three quarters of the
// time. Four calls to a step of the loop take a fifth less again: a 16-bit
// file's blocks cost little else.
[[gnu::noinline]] uint32_t AskUpdates(IProgressUI& progress, uint32_t first, uint32_t end) {
    uint32_t p = first;
    for (; p < end && end - p >= 4; p += 4) {
        if (!progress.Update(p)) return p;
        if (!progress.Update(p + 1)) return p + 1;
        if (!progress.Update(p + 2)) return p + 2;
        if (!progress.Update(p + 3)) return p + 3;
    }
    for (; p < end; ++p)
        if (!progress.Update(p)) return p;
    return end;
}

// The blocks of a segment, written a run of the wave file at a time: the
// job's thread plans the tracks' blocks of the next run and reads their take
// data, the worker renders that run into the file's bytes, and meanwhile
// the job's thread asks Update for each block of the run before and writes
// it. So every platform call stays on the job's thread, the file's writes
// come after the same blocks as block by block, and a block that cannot be
// read, a failed write and a cancel show at the same block as there.
class CSegmentWriter {
public:
    enum class End { Written, Cancelled, ReadFailed, WriteFailed };

    CSegmentWriter(CWaveWriter& writer, std::vector<std::unique_ptr<CTrackRunReader>>& readers, uint8_t bits,
                   IProgressUI* progress);

    // Writes the segment's blocks; `at` is the block of a cancel.
    End Write(const BlockRange& span, uint32_t& at);

private:
    // Room before a run's bytes for the samples that the file holds from
    // the run before (its header's length), so that a run goes to the file
    // without a copy.
    static constexpr size_t kLead = 4096;

    struct Window {
        uint32_t first = 0;
        uint32_t end = 0;
        uint32_t index = 0;
        uint64_t task = 0;
        std::vector<std::vector<TrackStep>> steps;  // by channel
        RunBytes bytes;                             // kLead, then the run in the file's order
        // The channels' samples before they are interleaved, unless a mono
        // file in the host's order takes them straight in its run.
        std::vector<std::vector<int16_t>> samples;
        uint8_t* Run() { return bytes.data() + kLead; }
    };

    int16_t* Samples(Window& w, size_t channel) {
        return mDirect ? reinterpret_cast<int16_t*>(w.Run()) : w.samples[channel].data();
    }

    void Plan(Window& w, uint32_t first, uint32_t end, uint32_t index);
    void Render(Window& w);
    // The blocks of a window before `end`, to be written with the file's
    // next run or its close.
    void Hold(Window& w, uint32_t end) { mWriter.WriteRun(w.Run(), kLead, end - w.first, mBlockBytes); }

    CWaveWriter& mWriter;
    std::vector<std::unique_ptr<CTrackRunReader>>& mReaders;
    const uint8_t mBits;
    IProgressUI* const mProgress;
    const uint32_t mChannels;
    const uint32_t mBlockBytes;
    const bool mHostOrder;  // the file stores samples in the host's byte order
    const bool mDirect;     // one channel in the host's order
    // The first block that a track cannot deliver.
    uint32_t mFailedAt = std::numeric_limits<uint32_t>::max();
    Window mWindows[2];
    std::vector<int32_t> mCarries;  // the worker's alone
    CTransferWorker mWorker;        // last: it goes first, once its tasks have run
};

CSegmentWriter::CSegmentWriter(CWaveWriter& writer, std::vector<std::unique_ptr<CTrackRunReader>>& readers,
                               uint8_t bits, IProgressUI* progress)
    : mWriter(writer),
      mReaders(readers),
      mBits(bits),
      mProgress(progress),
      mChannels(uint32_t(readers.size())),
      mBlockBytes(mChannels * kSamplesPerBlock * 2),
      mHostOrder(writer.SamplesLittleEndian() == (std::endian::native == std::endian::little)),
      mDirect(mChannels == 1 && mHostOrder),
      mCarries(mChannels, 0) {
    const size_t blocks = std::max(writer.RunRoom(mBlockBytes), writer.RunBlocks(mBlockBytes));
    for (Window& w : mWindows) {
        w.steps.resize(mChannels);
        w.bytes.resize(kLead + blocks * mBlockBytes);
        if (!mDirect) w.samples.assign(mChannels, std::vector<int16_t>(blocks * kSamplesPerBlock));
    }
}

void CSegmentWriter::Plan(Window& w, uint32_t first, uint32_t end, uint32_t index) {
    w.task = 0;
    w.first = first;
    w.end = end;
    w.index = index;
    for (size_t k = 0; k < mReaders.size(); ++k) {
        w.steps[k].clear();
        CTrackRunReader& reader = *mReaders[k];
        // No track reads beyond a block that another cannot deliver.
        // Linear take data is read straight into the samples' place.
        uint8_t* into = mBits == CSampleBlock::kLinearBits && std::endian::native == std::endian::little
                            ? reinterpret_cast<uint8_t*>(Samples(w, k))
                            : nullptr;
        reader.Plan(std::min(end, mFailedAt), index, w.steps[k], into);
        if (reader.Failed()) mFailedAt = std::min(mFailedAt, reader.Position());
    }
    // Linear samples read straight into a mono run leave only the fades to
    // do: no worth handing them over.
    if (mDirect && mBits == CSampleBlock::kLinearBits)
        Render(w);
    else
        w.task = mWorker.Post([this, &w] { Render(w); });
}

void CSegmentWriter::Render(Window& w) {
    uint8_t* const out = w.Run();
    const size_t samples = size_t(w.end - w.first) * kSamplesPerBlock;
    for (size_t k = 0; k < mChannels; ++k) RenderTrackSteps(w.steps[k], w.first, mBits, Samples(w, k), mCarries[k]);
    if (mDirect) return;
    for (size_t i = 0; i < samples; ++i) {
        for (size_t k = 0; k < mChannels; ++k) {
            uint16_t v = uint16_t(w.samples[k][i]);
            if (!mHostOrder) v = uint16_t(v << 8 | v >> 8);
            std::memcpy(out + (i * mChannels + k) * 2, &v, 2);
        }
    }
}

CSegmentWriter::End CSegmentWriter::Write(const BlockRange& span, uint32_t& at) {
    if (span.first >= span.end) return End::Written;
    const uint32_t firstRun = mWriter.RunRoom(mBlockBytes);
    const uint32_t laterRuns = mWriter.RunBlocks(mBlockBytes);
    auto windowEnd = [&](uint32_t first, uint32_t blocks) { return first + std::min(blocks, span.end - first); };
    Plan(mWindows[0], span.first, windowEnd(span.first, firstRun), 0);
    for (uint32_t i = 0;; ++i) {
        Window& w = mWindows[i % 2];
        if (w.end < span.end) Plan(mWindows[(i + 1) % 2], w.end, windowEnd(w.end, laterRuns), i + 1);
        // Update for every block before it is written, the block that a
        // track cannot deliver too; the reads are done.
        const bool fails = mFailedAt >= w.first && mFailedAt < w.end;
        const uint32_t asked = fails ? mFailedAt + 1 : w.end;
        if (mProgress) {
            const uint32_t refused = AskUpdates(*mProgress, w.first, asked);
            if (refused < asked) {
                mWorker.Wait(w.task);
                Hold(w, refused);
                at = refused;
                return End::Cancelled;
            }
        }
        if (fails) {
            mWorker.Wait(w.task);
            Hold(w, mFailedAt);
            return End::ReadFailed;
        }
        mWorker.Wait(w.task);
        if (!mWriter.WriteRun(w.Run(), kLead, w.end - w.first, mBlockBytes)) return End::WriteFailed;
        for (auto& reader : mReaders) reader->Release(w.index);
        if (w.end >= span.end) return End::Written;
    }
}

}  // namespace

void CConverterCore::SetSegment(const BlockRange& range) { segment = std::make_unique<BlockRange>(range); }

bool CConverterCore::AreSegmentListsEqual() {
    return std::equal(segments.begin(), segments.end(), partnerSegments.begin(), partnerSegments.end(),
                      [](const auto& a, const auto& b) { return *a == *b; });
}

void CConverterCore::PlanExportSegments(uint8_t slotA, uint8_t slotB, bool stereo, WaveKind kind) {
    if (!song) return;
    if (IsWholeTrackKind(kind)) {
        // One file from the song's start to the end of the last active take
        // of either track.
        uint32_t end = 0;
        for (uint8_t slot : selection)
            if (slot == slotA || (stereo && slot == slotB)) end = std::max(end, song->GetExtent(slot).end);
        segments.push_back(std::make_unique<BlockRange>(0, end));
        return;
    }
    // One file per take; a pair whose takes do not match span for span
    // gets one file over both tracks instead.
    for (uint8_t slot : selection) {
        if (slot == slotA) {
            song->CollectTakeRanges(slotA, segments);
        } else if (stereo && slot == slotB) {
            song->CollectTakeRanges(slotB, partnerSegments);
            if (AreSegmentListsEqual()) continue;
            segments.clear();
            partnerSegments.clear();
            BlockRange all(0, 0);
            for (uint8_t s : selection) {
                if (s == slotA) {
                    all = song->GetExtent(slotA);
                } else if (s == slotB) {
                    const BlockRange b = song->GetExtent(slotB);
                    all.first = std::min(all.first, b.first);
                    all.end = std::max(all.end, b.end);
                }
            }
            segments.push_back(std::make_unique<BlockRange>(all));
        }
    }
}

uint64_t CConverterCore::EstimateWaveFileSize(WaveKind kind, uint32_t channels) {
    std::unique_ptr<IWaveFile> file = CreateWaveFile(kind);
    if (!file) return 0;
    return file->GetFileSize(segment ? *segment : BlockRange(), channels);
}

bool CConverterCore::ExportSegment(uint8_t slotA, uint8_t slotB, bool stereo) {
    // The progress display belongs to this transfer only.
    struct ProgressRelease {
        IProgressUI*& progress;
        ~ProgressRelease() { progress = nullptr; }
    } progressRelease{progress};
    auto fail = [this](int32_t code) {
        lastError = code;
        return false;
    };

    if (!song || !segment) return fail(kErrReadTrack);
    if (!wave || !IsFileKind(wave->kind)) return fail(kErrWriteWaveFile);

    const CardCheck card = CheckCard(volume, folder);
    if (card == CardCheck::NoCard) return fail(CardCheckError(card));

    // A song whose codes mean nothing cannot be played, so nothing is written.
    const uint8_t bits = song->GetBitsPerSample();
    const uint32_t rate = GetSampleRate(song->record.rateCode);
    if (bits == 0 || rate == 0) return fail(kErrReadSong);

    // The tracks in selection order; each must stand exactly once, or the
    // header would describe channels that the file does not hold.
    const uint32_t channels = stereo ? 2 : 1;
    std::vector<uint8_t> slots;
    for (uint8_t slot : selection)
        if (slot == slotA || (stereo && slot == slotB)) slots.push_back(slot);
    if (slots.size() != channels || (stereo && slotA == slotB)) return fail(kErrReadTrack);

    const BlockRange span = *segment;
    const uint64_t frames = uint64_t(uint32_t(span.end - span.first)) * kSamplesPerBlock;
    if (span.end < span.first || frames > kMaxFrameSamples / channels) return fail(kErrTrackDataExcess);

    const uint64_t fileBytes = EstimateWaveFileSize(wave->kind, channels);
    uint64_t freeBytes = 0;
    if (GetFreeBytes(wave->volume, freeBytes) && fileBytes > freeBytes) return fail(kErrNoFreeSpace);

    wave->channels = uint16_t(channels);
    wave->sampleRate = rate;
    wave->frameCount = uint32_t(frames);

    // Declared so that they go in this order: the writer (deleting an
    // unfinished file), the readers, the take data.
    auto takeData = std::make_unique<CTakeDataFile>();
    if (!takeData->OpenForRead(*song)) return fail(kErrCantReadCard);
    std::vector<std::unique_ptr<CTrackRunReader>> readers;
    for (uint8_t slot : slots)
        readers.push_back(std::make_unique<CTrackRunReader>(song.get(), takeData->GetStream(), slot, span));
    CWaveWriter writer(*wave, true);
    // The file's blocks set aside before it is written: on the computer's
    // disk its writes then take about a third less time. What a cancel or
    // a failure leaves unused is given back when the file closes.
    writer.ReserveSpace(fileBytes);

    if (progress) progress->Begin(span);
    uint32_t cancelledAt = 0;
    switch (CSegmentWriter(writer, readers, bits, progress).Write(span, cancelledAt)) {
    case CSegmentWriter::End::Cancelled:
        // Cancel: keep what was written as a shorter, valid file.
        if (!writer.Close()) return fail(kErrWriteWaveFile);
        wave->frameCount = (cancelledAt - span.first) * kSamplesPerBlock;
        if (!WriteWaveHeader(*wave, false)) return fail(kErrWriteWaveFile);
        lastError = kErrNone;
        return true;
    case CSegmentWriter::End::ReadFailed: return fail(kErrReadTrack);
    case CSegmentWriter::End::WriteFailed: return fail(kErrWriteWaveFile);
    case CSegmentWriter::End::Written: break;
    }

    readers.clear();
    takeData.reset();
    if (!writer.Close()) return fail(kErrWriteWaveFile);
    if (!WriteWaveHeader(*wave, false)) return fail(kErrWriteWaveFile);
    lastError = kErrNone;
    return true;
}

}  // namespace QVLib::QV
