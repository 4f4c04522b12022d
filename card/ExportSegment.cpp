// Export: planning the files of a track or stereo pair, and writing one
// segment of it into a wave file.
#include <algorithm>
#include <memory>
#include <vector>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/SongFormat.h"
#include "card/TakeDataFile.h"
#include "card/TakeEventTable.h"
#include "card/TrackReader.h"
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

    uint64_t freeBytes = 0;
    if (GetFreeBytes(wave->volume, freeBytes) && EstimateWaveFileSize(wave->kind, channels) > freeBytes)
        return fail(kErrNoFreeSpace);

    wave->channels = uint16_t(channels);
    wave->sampleRate = rate;
    wave->frameCount = uint32_t(frames);

    // Declared so that they go in this order: the writer (deleting an
    // unfinished file), the readers, the take data, the blocks.
    std::vector<std::unique_ptr<CSampleBlock>> blocks;
    std::vector<CSampleBlock*> channelBlocks;
    for (size_t i = 0; i < slots.size(); ++i) {
        blocks.push_back(std::make_unique<CSampleBlock>(bits));
        channelBlocks.push_back(blocks.back().get());
    }
    auto takeData = std::make_unique<CTakeDataFile>();
    if (!takeData->OpenForRead(*song)) return fail(kErrCantReadCard);
    std::vector<std::unique_ptr<CTrackReader>> readers;
    for (uint8_t slot : slots)
        readers.push_back(std::make_unique<CTrackReader>(song.get(), takeData->GetStream(), slot, span));
    CWaveWriter writer(*wave, true);

    if (progress) progress->Begin(span);
    for (uint32_t p = span.first; p < span.end; ++p) {
        if (progress && !progress->Update(p)) {
            // Cancel: keep what was written as a shorter, valid file.
            if (!writer.Close()) return fail(kErrWriteWaveFile);
            wave->frameCount = (p - span.first) * kSamplesPerBlock;
            if (!WriteWaveHeader(*wave, false)) return fail(kErrWriteWaveFile);
            lastError = kErrNone;
            return true;
        }
        for (size_t k = 0; k < readers.size(); ++k)
            if (!readers[k]->ReadBlock(*blocks[k])) return fail(kErrReadTrack);
        if (!writer.WriteBlock(channelBlocks)) return fail(kErrWriteWaveFile);
    }

    readers.clear();
    takeData.reset();
    if (!writer.Close()) return fail(kErrWriteWaveFile);
    if (!WriteWaveHeader(*wave, false)) return fail(kErrWriteWaveFile);
    lastError = kErrNone;
    return true;
}

}  // namespace QVLib::QV
