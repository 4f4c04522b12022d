// Import of a wave file into selected virtual tracks of the open song: one
// new take per selected virtual track, appended to the take data and entered
// in the take-event table.
//
// The card holds the owner's only copy of a recording, so it must never be
// left corrupt, whatever fails and whenever the process dies. The order of
// the writes makes that so:
// 1. Every take's blocks go behind the take data's old end (whole clusters,
//    the first one rounded up), and the take data is forced to the card.
// 2. Only then are the song-information flag byte and the take-event table
//    saved and forced to the card. The table goes out in one write, so a
//    process killed meanwhile leaves the old table or the new one (a single
//    write(2) of a region is not torn by SIGKILL on a local Linux
//    filesystem; the file keeps its place and length, so it is rewritten in
//    place rather than replaced), and either lists only takes that lie
//    inside the take data. A card that loses its power keeps only single
//    sectors whole; the save's redo record on the computer, written first,
//    finishes a table torn there (card/TableRedoRecord.h).
// Anything that fails before the save cuts the take data back. A failed save
// first puts the old table and song-information bytes back (the flag byte,
// or the length of a file that ended before it), and cuts the take data back
// only once that worked: a table on the card that may still list the new
// takes keeps their data.

#include <algorithm>
#include <memory>
#include <vector>

#include "card/ClusterStream.h"
#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/ImportRuns.h"
#include "card/SongFiles.h"
#include "card/SongFormat.h"
#include "card/TableRedoRecord.h"
#include "card/TakeDataFile.h"
#include "card/TakeDataWriter.h"
#include "card/TakeEventTable.h"
#include "card/WaveReader.h"
#include "codec/SampleBlock.h"
#include "fileaccess/PathUtils.h"

namespace QVLib::QV {

namespace {

// The recorder's limit on a song's take data: one byte under 1 GiB.
constexpr uint64_t kSongDataLimit = 0x3FFFFFFF;

constexpr uint32_t kSaveFlagByte = 1;
constexpr uint32_t kSaveTable = 2;

uint32_t BlockCountOf(const BlockRange& range) { return range.end > range.first ? range.end - range.first : 0; }

// Where the new takes start on the song's time line: a broadcast extension's
// time reference in blocks, a partial block counting as one more.
uint32_t TakePositionOf(const CWaveFileInfo& wave, const BlockRange& segment) {
    if (wave.kind != WaveKind::WavBext) return segment.first;
    return wave.timeReference == 0 ? 0 : ((wave.timeReference - 1) >> 4) + 1;
}

// The history carries groups 1, 2, 3 ... by runs of equal old group numbers;
// the takes added now get the next number.
void RenumberHistory(CTakeEventTable& song) {
    song.groupCounter = 0;
    uint16_t previous = kNoEntry;
    song.ForEachInList(song.lists[kHistoryList], [&](uint16_t, TakeEntry& entry) {
        if (entry.group != previous) ++song.groupCounter;
        previous = entry.group;
        entry.group = song.groupCounter;
    });
    ++song.groupCounter;
}

// What an import changes in the song-information file, kept so that a
// failed save can put it back: its flag byte, or its length when the file
// ends before the flag byte and the save lengthens it.
class CSavedFlagByte {
public:
    explicit CSavedFlagByte(const CTakeEventTable& song) : mSong(song) {
        if (song.record.modelIndex > 6) return;  // no flag byte: the save fails before writing
        mOffset = song.record.modelIndex == 0 ? SongInfoLayout::kFlagByte0 : SongInfoLayout::kFlagByte;
        mKnown = Read(mSize, mValue);
    }

    // Whether the card holds the kept length and byte; true when none could
    // be kept, since the save then cannot have written one either.
    bool OnCard() const {
        int64_t nowSize = 0;
        uint8_t now = 0;
        return !mKnown || (Read(nowSize, now) && nowSize == mSize && now == mValue);
    }

    // Puts the kept byte, or the kept length, back and forces it to the card.
    void Restore() const {
        if (!mKnown) return;
        CSongInfoFile file(mSong.formatCode, mSong.record.modelIndex);
        if (!file.Open(mSong.volume, mSong.folder, mSong.record.songNumber, CForkStream::kIn | CForkStream::kOut))
            return;
        CForkStream& stream = file.stream.stream;
        if (mSize <= mOffset) {
            if (stream.SetSize(mSize)) stream.Sync();
        } else {
            stream.SeekWrite(mOffset, 0);
            if (stream.Good()) stream.Write(&mValue, 1);
            if (stream.Good()) stream.Sync();
        }
        stream.Close();
    }

private:
    // The file's length, and its flag byte (0 when it ends before it).
    bool Read(int64_t& sizeOut, uint8_t& out) const {
        CSongInfoFile file(mSong.formatCode, mSong.record.modelIndex);
        if (!file.Open(mSong.volume, mSong.folder, mSong.record.songNumber, CForkStream::kIn)) return false;
        CForkStream& stream = file.stream.stream;
        sizeOut = stream.Size();
        out = 0;
        if (sizeOut <= mOffset) return true;
        stream.SeekRead(mOffset, 0);
        if (stream.Good()) stream.Read(&out, 1);
        return stream.Good();
    }

    const CTakeEventTable& mSong;
    int64_t mOffset = 0;
    int64_t mSize = 0;
    uint8_t mValue = 0;
    bool mKnown = false;
};

// Whether the card's take-event file holds this table's lists and entries.
bool TableOnCard(const CTakeEventTable& table) {
    CTakeEventFile file(table.formatCode);
    if (!file.Open(table.volume, table.folder, table.record.songNumber, CForkStream::kIn)) return false;
    const std::vector<uint8_t> expected = table.BuildListsAndEntries();
    std::vector<uint8_t> onCard(expected.size());
    CForkStream& stream = file.stream.stream;
    stream.SeekRead(kTakeEventHeaderSize, 0);
    if (stream.Good()) stream.Read(onCard.data(), int64_t(onCard.size()));
    return stream.Good() && onCard == expected;
}

// Writes the table's lists and entries back in place, forced to the card,
// with no redo record of its own: the failed save's record covers it.
bool WriteTableBack(const CTakeEventTable& table) {
    CTakeEventFile file(table.formatCode);
    return file.Open(table.volume, table.folder, table.record.songNumber, CForkStream::kIn | CForkStream::kOut) &&
           file.WriteTable(table) && CloseWritten(file.stream);
}

// One run of an import. The members are declared so that they go in the
// order of the clean-up: the writers (a partly filled cluster is written out
// into what is cut away next), the take-data file (cut back unless
// finished), the wave reader, the sample blocks.
class CImportRun {
public:
    explicit CImportRun(CConverterCore& core) : mCore(core) {}

    bool Run();

    // After an exception: the song that was open before comes back, from
    // the card too when the save had begun.
    void Abandon() noexcept;

private:
    bool Fail(int32_t code) {
        mCore.lastError = code;
        return false;
    }
    enum class Written { All, Cancelled, Failed };

    bool CheckSong();
    Written WriteTakes(uint32_t blocks);
    bool AddTakes(uint32_t blocks);
    bool SaveSong();
    // Writes the table and flag byte of the backup back to the card; on
    // success the take data may be cut back, otherwise it is kept.
    void RestoreCard() noexcept;

    CConverterCore& mCore;
    std::vector<std::unique_ptr<CSampleBlock>> mSampleBlocks;
    std::vector<CSampleBlock*> mChannelBlocks;
    std::unique_ptr<CWaveReader> mReader;
    std::unique_ptr<CTakeDataFile> mTakeData;
    std::vector<std::unique_ptr<CTakeDataWriter>> mWriters;
    std::unique_ptr<CTakeEventTable> mBackup;
    std::unique_ptr<CSavedFlagByte> mFlagByte;
    bool mSaveBegun = false;
};

bool CImportRun::CheckSong() {
    const CTakeEventTable& song = *mCore.song;
    // A song whose format gives no block size or no blocks per cluster
    // cannot take data: the size arithmetic would divide by zero.
    if (GetBlocksPerCluster(song.GetBitsPerSample(), song.clusterSize) == 0) return Fail(kErrReadSong);
    if (mCore.selection.empty()) return Fail(kErrWriteTrack);
    const unsigned slots = std::min<unsigned>(song.VirtualTrackCount(), unsigned(song.usedTracks.size()));
    for (uint8_t slot : mCore.selection)
        if (slot >= slots) return Fail(kErrWriteTrack);
    return true;
}

bool CImportRun::Run() {
    if (!mCore.song) return Fail(kErrInvalidSongNumber);
    if (!mCore.wave || !mCore.segment) return Fail(kErrReadWaveFile);
    if (!CheckSong()) return false;
    const CTakeEventTable& song = *mCore.song;
    const CWaveFileInfo& wave = *mCore.wave;
    const BlockRange segment = *mCore.segment;
    const uint8_t bits = song.GetBitsPerSample();
    const uint32_t blocks = BlockCountOf(segment);

    if (wave.channels == 0) return Fail(kErrChannelCountZero);
    if (GetSampleRate(song.record.rateCode) != wave.sampleRate) return Fail(kErrSampleRate);
    if (blocks <= GetMinRegionBlocks(song.record.rateCode)) return Fail(kErrWaveTooShort);
    const CardCheck card = mCore.CheckCard(mCore.volume, mCore.folder);
    if (card != CardCheck::Card) return Fail(CardCheckError(card));

    const uint64_t takeCount = mCore.selection.size();
    const uint64_t clustersPerTake = GetClustersForBlocks(bits, song.clusterSize, blocks);
    const uint64_t needed = clustersPerTake * song.clusterSize * takeCount;
    uint64_t freeBytes = 0;
    if (GetFreeBytes(mCore.volume, freeBytes) && freeBytes < needed) return Fail(kErrNoFreeSpace);

    // One block per channel that feeds a selected virtual track; the other
    // channels are read and discarded.
    for (uint32_t c = 0; c < wave.channels; ++c) {
        if (c < takeCount) mSampleBlocks.push_back(std::make_unique<CSampleBlock>(bits));
        mChannelBlocks.push_back(c < takeCount ? mSampleBlocks.back().get() : nullptr);
    }
    mReader = std::make_unique<CWaveReader>(wave, segment);

    mTakeData = std::make_unique<CTakeDataFile>();
    if (!mTakeData->OpenForAppend(song)) return Fail(kErrCantWriteCard);
    // The takes start at the first whole cluster behind the old data and lie
    // one after another; every cluster number must fit in 16 bits.
    uint16_t firstFree = 0;
    if (!GetFirstFreeCluster(mTakeData->GetSizeAtOpen(), song.clusterSize, firstFree)) return Fail(kErrSongDataExcess);
    const uint64_t endCluster = firstFree + clustersPerTake * takeCount;
    if (endCluster > kMaxClusterCount || endCluster * song.clusterSize > kSongDataLimit)
        return Fail(kErrSongDataExcess);

    switch (WriteTakes(blocks)) {
    case Written::Failed: return false;
    case Written::Cancelled:
        // A cancel is no failure: nothing is kept and the song is as it was.
        mCore.lastError = kErrNone;
        return true;
    case Written::All: break;
    }
    if (!AddTakes(blocks)) return false;
    if (!SaveSong()) return false;
    mTakeData->SetFinished(true);
    mCore.lastError = kErrNone;
    return true;
}

CImportRun::Written CImportRun::WriteTakes(uint32_t blocks) {
    auto fail = [this](int32_t code) {
        Fail(code);
        return Written::Failed;
    };
    const CTakeEventTable& song = *mCore.song;
    const BlockRange segment = *mCore.segment;
    const uint16_t channels = mCore.wave->channels;
    CByteOrderStream& stream = *mTakeData->GetStream();
    for (size_t i = 0; i < mCore.selection.size(); ++i) {
        mWriters.push_back(std::make_unique<CTakeDataWriter>(song, stream, blocks));
        if (!mWriters.back()->HasClusterStream()) return fail(kErrWriteTrack);
    }

    if (mCore.progress) mCore.progress->Begin(segment);
    // A run of clusters at a time where the runs serve, else block by block.
    const uint8_t bits = song.GetBitsPerSample();
    const CTakeRunWriter::End end =
        CTakeRunWriter::Serves(*mReader, channels, mWriters.size(), bits, song.clusterSize)
            ? CTakeRunWriter(*mReader, mWriters, channels, bits, song.clusterSize, mCore.progress).Write(segment)
            : WriteTakesBlockByBlock(*mReader, mChannelBlocks, mWriters, mCore.progress, segment);
    switch (end) {
    case CTakeRunWriter::End::Cancelled: return Written::Cancelled;
    case CTakeRunWriter::End::ReadFailed: return fail(kErrReadWaveFile);
    case CTakeRunWriter::End::WriteFailed: return fail(kErrWriteTrack);
    case CTakeRunWriter::End::Written: break;
    }

    for (auto& writer : mWriters)
        if (!writer->Flush()) return fail(kErrWriteTrack);
    // The takes are on the card before any song file names them.
    if (!mTakeData->Sync() || !mTakeData->Close()) return fail(kErrWriteTrack);
    return Written::All;
}

bool CImportRun::AddTakes(uint32_t blocks) {
    CTakeEventTable& song = *mCore.song;
    std::vector<TakeEntry> entries;
    for (size_t i = 0; i < mCore.selection.size(); ++i) {
        const uint8_t slot = mCore.selection[i];
        TakeEntry entry;
        entry.track = uint8_t(slot / song.vtrackCount);
        entry.vtrack = uint8_t(slot % song.vtrackCount);
        entry.flags = 0;
        entry.modeCode = song.record.modeCode;
        entry.take = mWriters[i]->firstCluster;
        entry.offset = 0;
        entry.position = TakePositionOf(*mCore.wave, *mCore.segment);
        entry.length = blocks;
        entry.prev = entry.next = 0;
        entries.push_back(entry);
    }

    mBackup = std::make_unique<CTakeEventTable>(song);
    RenumberHistory(song);
    for (TakeEntry& entry : entries) {
        if (!song.AddEvent(entry)) {
            mCore.song = std::move(mBackup);
            return Fail(kErrEventMaximum);
        }
    }
    return true;
}

bool CImportRun::SaveSong() {
    mFlagByte = std::make_unique<CSavedFlagByte>(*mBackup);
    mSaveBegun = true;
    if (mCore.song->Save(kSaveFlagByte | kSaveTable)) return true;
    RestoreCard();
    mCore.song = std::move(mBackup);
    return Fail(kErrWriteSong);
}

void CImportRun::RestoreCard() noexcept {
    bool restored = false;
    try {
        // What the card holds is read back rather than taken from the
        // results: a save can fail before it writes anything, and a write
        // can reach the file although its close or sync failed. The redo
        // record that a failed table write leaves stays while the old table
        // goes back, so that a card pulled meanwhile is mended when the song
        // is opened next; once the old table and flag byte are on the card
        // it has served and is removed.
        const std::vector<uint8_t> saved = mCore.song ? mCore.song->BuildListsAndEntries() : std::vector<uint8_t>{};
        const bool ownRecord = mCore.song && HasSaveRecord(*mBackup, saved);
        if (!TableOnCard(*mBackup)) {
            if (ownRecord)
                WriteTableBack(*mBackup);
            else
                mBackup->Save(kSaveTable);
        }
        if (!mFlagByte->OnCard()) mFlagByte->Restore();
        restored = TableOnCard(*mBackup) && mFlagByte->OnCard();
        if (restored && ownRecord) RemoveSaveRecord(*mBackup, saved);
    } catch (...) {
        restored = false;
    }
    // Unless the card's table is the old one again, it may list the new
    // takes: their data stays.
    if (!restored && mTakeData) mTakeData->SetFinished(true);
}

void CImportRun::Abandon() noexcept {
    if (!mBackup) return;
    if (mSaveBegun && mFlagByte) RestoreCard();
    mCore.song = std::move(mBackup);
}

}  // namespace

uint64_t CConverterCore::ComputeImportSize() {
    if (!song || !wave || !segment) return 0;
    const uint64_t clusters = GetClustersForBlocks(song->GetBitsPerSample(), song->clusterSize, BlockCountOf(*segment));
    return clusters * song->clusterSize * wave->channels;
}

bool CConverterCore::ImportWave() {
    // The progress display belongs to this transfer only.
    struct ProgressRelease {
        IProgressUI*& progress;
        ~ProgressRelease() { progress = nullptr; }
    } progressRelease{progress};

    CImportRun run(*this);
    try {
        return run.Run();
    } catch (...) {
        run.Abandon();
        throw;
    }
}

}  // namespace QVLib::QV
