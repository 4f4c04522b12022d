#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/filemanager/FileManager.h"

namespace QVLib {

// The one way the converter reads and writes a file: a buffered stream over
// a file's data with 64-bit positions and a single 2048-byte window. State
// and open-mode bits are numbered like the standard stream flags.
//
// A file is named by a volume and a colon path taken from the volume's root
// folder (":Mesval:Qv0:DISKINF2.QV0"), or a full path ("Vol:A:B"). A path of
// more than 255 bytes is refused: cutting it would name another file.
//
// One position serves reading and writing. Written bytes reach the file as
// whole windows, or as the partial window written out when the window moves,
// at SetSize, Flush and Close. A request that spans several whole windows
// moves them in one platform call, to and from the places window-by-window
// transfers would use. The destructor closes a stream still open, so that
// an exception between Open and Close loses no bytes.
class CForkStream {
public:
    // State bits. A stream is good when neither bad nor fail is set.
    static constexpr uint32_t kBad = 1;
    static constexpr uint32_t kEof = 2;
    static constexpr uint32_t kFail = 4;

    // Open-mode bits.
    static constexpr uint32_t kApp = 1;
    static constexpr uint32_t kAte = 2;
    static constexpr uint32_t kBinary = 4;
    static constexpr uint32_t kIn = 8;
    static constexpr uint32_t kOut = 16;
    static constexpr uint32_t kTrunc = 32;

    // Results of Open.
    static constexpr uint32_t kOpened = 1;
    static constexpr uint32_t kNotOpened = 2;

    static constexpr int64_t kWindowSize = 2048;
    static constexpr int64_t kInvalidPosition = -1;

    CForkStream();
    ~CForkStream();
    CForkStream(const CForkStream&) = delete;
    CForkStream& operator=(const CForkStream&) = delete;

    // Opens (volume, path) with an open mode: in to read, out to write (the
    // file is created with the type and creator when missing), trunc to empty
    // it, ate to start at its end. app, and ate without out, are refused.
    // An open stream is closed first. Returns kOpened, or kNotOpened with the
    // state bad and the stream closed.
    uint32_t Open(FM::VolumeRef volume, std::string_view path, uint32_t mode, FM::FourCC fileType, FM::FourCC creator);

    // Writes out the window and closes the file. The state is bad afterwards
    // when that write, or closing the file, failed. A closed stream is reset.
    void Close();

    // Clears the state, then reads count bytes; a read past the end delivers
    // what there is and leaves eof and fail.
    CForkStream& Read(void* buffer, int64_t count);

    // Clears the state, then writes count bytes at the position; bad when the
    // stream is not open or the window could not be written out.
    CForkStream& Write(const void* buffer, int64_t count);

    // Clears the state, writes out the window, then writes count bytes at
    // the position in a single platform write, past the window: for a run
    // that must reach the file whole or not at all, such as a table
    // rewritten in place. Bad when the stream is not open or either write
    // failed; no byte of the run is left buffered either way.
    CForkStream& WriteWhole(const void* buffer, int64_t count);

    // Positions from the start (whence 0), the position (1) or the size (2).
    // Returns the new position, or -1 with the state bad. Past the end, a
    // stream without out stops at the end; one with out grows the file.
    int64_t Seek(int64_t offset, int32_t whence);

    // Seek for a good stream opened with in (SeekRead) or out (SeekWrite);
    // otherwise the state becomes exactly bad and nothing moves.
    CForkStream& SeekRead(int64_t offset, int32_t whence);
    CForkStream& SeekWrite(int64_t offset, int32_t whence);

    // The position, or -1 when bad or fail is set.
    int64_t TellRead() const;
    int64_t TellWrite() const { return TellRead(); }
    // The position whatever the state: after a read that failed, the end of
    // the bytes that it delivered.
    int64_t Position() const { return mPosition; }

    // Writes out the window and sets the file's size; the position is cut
    // to the new size. Leaves the state alone.
    bool SetSize(int64_t size);

    // Writes out the window: noErr, the platform's error, or ioErr for a
    // short write.
    FM::OSErr Flush();

    // Flush, then force the file's bytes to the device.
    FM::OSErr Sync();

    // Starts writing the bytes from offset on, count of them, that have
    // reached the file to the device, without waiting: a later Sync then
    // has less to do. A hint; its result can be ignored.
    FM::OSErr StartWriteBack(int64_t offset, int64_t count);

    // Sets aside room on the device for the file to grow to `size` bytes
    // (FM::ReserveForkSpace). A hint; its result can be ignored.
    FM::OSErr ReserveSpace(int64_t size);

    uint32_t State() const { return mState; }
    bool Good() const { return (mState & (kBad | kFail)) == 0; }
    // Makes a failed stream usable again (the state 0).
    void Clear() { mState = 0; }
    uint32_t OpenMode() const { return mOpenMode; }
    bool IsOpen() const { return mOpenMode != 0; }
    int64_t Size() const { return mSize; }
    const FM::FSSpec& File() const { return mFile; }

private:
    void Reset();
    FM::OSErr WriteOutWindow();
    // Writes the whole windows at the start of a request (at least one) in
    // one platform call from an empty or wholly replaced window; advances
    // src and count. False, with the stream as after a failed window, when
    // the platform failed.
    bool WriteWholeWindows(const uint8_t*& src, int64_t& count);
    // Reads the whole windows of a request that lie before the size (at
    // least one) into dst in one platform call from the window end;
    // advances dst and count. False, with the state set, when the read
    // ends there.
    bool ReadWholeWindows(uint8_t*& dst, int64_t& count);

    uint32_t mState = 0;
    uint32_t mOpenMode = 0;
    int64_t mSize = 0;
    FM::FSSpec mFile;
    bool mDirty = false;
    std::unique_ptr<uint8_t[]> mBuffer;
    int64_t mWindowStart = 0;
    int64_t mWindowEnd = 0;
    int64_t mPosition = 0;
    FM::ForkRef mFork = 0;
};

}  // namespace QVLib
