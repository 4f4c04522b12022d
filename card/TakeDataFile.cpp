/*
 * Opens a song's take data either to read it or to add to its end, and can undo the adding. Both
 * openings build the path, open a stream and record the file's length, which is the point a
 * rollback cuts back to. The stream pointer is never reset, so an object that has opened once
 * refuses a second opening, even after Close.
 */
#include "card/TakeDataFile.h"

#include "card/CardFormat.h"
#include "card/SongFiles.h"
#include "card/TakeEventTable.h"
#include "fileaccess/PathUtils.h"

namespace QVLib::QV {

namespace {

constexpr uint32_t kReadMode = CForkStream::kIn | CForkStream::kBinary;
constexpr uint32_t kReadWriteMode = CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary;
constexpr uint32_t kWriteMode = CForkStream::kOut | CForkStream::kBinary;

}  // namespace

CTakeDataFile::CTakeDataFile() = default;

CTakeDataFile::~CTakeDataFile() {
    Close();
    // A read leaves mAppending false and a finished append has mFinished set, so neither is cut
    // back here.
    if (mAppending && !mFinished) Rollback();
}

void CTakeDataFile::BuildPath(const CTakeEventTable& song) {
    mPath = ":" + song.folder + ":" + MakeSongFolderName(kSongFolderPattern, song.record.songNumber) + ":" +
            kTakeDataFileName;
}

std::unique_ptr<CByteOrderStream> CTakeDataFile::OpenStream(uint32_t mode) const {
    auto opened = std::make_unique<CByteOrderStream>(CByteOrderStream::kBigEndian);
    if (opened->stream.Open(mVolume, mPath, mode, kCardFileType, kCardCreator) != CForkStream::kOpened ||
        !opened->stream.Good())
        return nullptr;
    return opened;
}

bool CTakeDataFile::OpenForRead(const CTakeEventTable& song) {
    if (mStream) return false;  // one opening per object
    BuildPath(song);
    mVolume = song.volume;
    auto opened = OpenStream(kReadMode);
    if (!opened) return false;
    // Seeking to the end makes the read position the file's length.
    opened->stream.SeekRead(0, 2);
    const int64_t size = opened->stream.TellRead();
    if (size < 0) return false;
    mSizeAtOpen = uint64_t(size);
    mFinished = true;
    mStream = std::move(opened);
    return true;
}

bool CTakeDataFile::OpenForAppend(const CTakeEventTable& song) {
    if (mStream) return false;
    BuildPath(song);
    mVolume = song.volume;
    // A missing file is created by the open below; it is removed again when
    // the append does not finish.
    FM::FSSpec spec;
    // Only fnfErr counts as missing; after any other error the file is treated as existing, so a
    // failed open does not delete it.
    const bool created = MakeFSSpecFromPath(mVolume, mPath, spec) == FM::fnfErr;

    auto opened = OpenStream(kReadWriteMode);
    if (!opened) opened = OpenStream(kWriteMode);
    if (!opened) {
        if (created) DeleteFileByPath(mVolume, mPath);
        return false;
    }

    opened->stream.SeekWrite(0, 2);
    const int64_t size = opened->stream.TellWrite();
    if (size < 0) {
        opened->stream.Close();
        if (created) DeleteFileByPath(mVolume, mPath);
        return false;
    }
    mSizeAtOpen = uint64_t(size);
    mFinished = false;
    mAppending = true;
    mCreatedByAppend = created;
    mStream = std::move(opened);
    return true;
}

bool CTakeDataFile::Sync() {
    if (!mStream || !mStream->stream.IsOpen()) return false;
    return mStream->stream.Sync() == FM::noErr;
}

bool CTakeDataFile::Close() {
    if (!mStream || !mStream->stream.IsOpen()) return true;
    mStream->stream.Close();
    return mStream->stream.Good();
}

bool CTakeDataFile::Rollback() {
    if (!mAppending || mFinished) return true;
    // Closing first writes out or drops whatever the window holds, so the cut
    // below starts from a clean stream even when that last write failed.
    Close();
    // If the delete fails, control falls through and the file is cut to its length at open
    // instead.
    if (mCreatedByAppend && DeleteFileByPath(mVolume, mPath) == FM::noErr) {
        mAppending = false;
        return true;
    }
    auto reopened = OpenStream(kReadWriteMode);
    if (!reopened) return false;
    bool restored = reopened->stream.SetSize(int64_t(mSizeAtOpen));
    // Sync stands left of && so that it runs even when SetSize failed; Good() below is ordered
    // likewise.
    restored = reopened->stream.Sync() == FM::noErr && restored;
    reopened->stream.Close();
    restored = reopened->stream.Good() && restored;
    // After a failure mAppending stays set, so a later Rollback, or the destructor, tries again.
    if (restored) mAppending = false;
    return restored;
}

}  // namespace QVLib::QV
