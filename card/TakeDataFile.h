#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fileaccess/ByteOrderStream.h"

namespace QVLib::QV {

class CTakeEventTable;

// One opening of a song's take-data file "TAKE_DAT.QV0": for reading (an
// export) or for appending new takes (an import).
//
// An append is unfinished until the import calls SetFinished(true). An
// unfinished append is cut back to the file's size at open when the object
// is destroyed, or earlier by Rollback; a file that the append created is
// removed. A file opened for reading is never changed.
class CTakeDataFile {
public:
    CTakeDataFile();
    ~CTakeDataFile();
    CTakeDataFile(const CTakeDataFile&) = delete;
    CTakeDataFile& operator=(const CTakeDataFile&) = delete;

    // path := ":" + data folder + ":" + song folder + ":TAKE_DAT.QV0".
    void BuildPath(const CTakeEventTable& song);

    // False when the file is missing or cannot be opened; nothing changes.
    bool OpenForRead(const CTakeEventTable& song);

    // Opens for reading and writing, creating a missing file. False when it
    // cannot be opened for writing (a write-protected card); the object then
    // holds no stream and nothing on the card has changed.
    bool OpenForAppend(const CTakeEventTable& song);

    // Writes out the stream's buffered bytes and forces the file to the card.
    bool Sync();

    // Closes the stream; false when its last buffered write failed. Closing
    // does not finish an append: an unfinished one is still cut back.
    bool Close();

    // Cuts an unfinished append back to the size at open (removing a file the
    // append created) and forces that to the card. True when the file is as
    // it was, also when there was nothing to cut back; false when it could
    // not be restored, in which case the appended bytes stay.
    bool Rollback();

    // The open file's stream (the cluster streams borrow it), or null.
    CByteOrderStream* GetStream() { return mStream.get(); }
    uint64_t GetSizeAtOpen() const { return mSizeAtOpen; }
    const std::string& GetPath() const { return mPath; }
    FM::VolumeRef GetVolume() const { return mVolume; }
    bool IsFinished() const { return mFinished; }
    void SetFinished(bool value) { mFinished = value; }

private:
    std::unique_ptr<CByteOrderStream> OpenStream(uint32_t mode) const;

    std::unique_ptr<CByteOrderStream> mStream;
    uint64_t mSizeAtOpen = 0;
    bool mFinished = false;
    std::string mPath;
    FM::VolumeRef mVolume = 0;
    // Set by a successful OpenForAppend until the append is finished or cut
    // back: only then may the file be changed behind the caller's back.
    bool mAppending = false;
    bool mCreatedByAppend = false;
};

}  // namespace QVLib::QV
