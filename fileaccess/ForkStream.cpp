/*
 * Buffers a fork through one window that serves both reading and writing. The window covers the
 * file bytes from mWindowStart to mWindowEnd, and mPosition stays between the two, ends included.
 * It starts wherever a seek or transfer left it, not at multiples of 2048. Changed bytes set
 * mDirty, and WriteOutWindow must succeed before the window moves on, or they would be lost. Open
 * has to succeed before data can move; Read, Write and Seek then share the position, the size and
 * the state.
 */
#include "fileaccess/ForkStream.h"

#include <algorithm>
#include <cstring>

namespace QVLib {

// The buffer lives as long as the object: Reset leaves it alone, so opening another file allocates
// no new one.
CForkStream::CForkStream() : mBuffer(std::make_unique<uint8_t[]>(size_t(kWindowSize))) {}

CForkStream::~CForkStream() {
    // A failure in this Close can no longer be seen; a caller that needs to know must call Close
    // itself and look at State.
    if (IsOpen()) Close();
}

void CForkStream::Reset() {
    mState = 0;
    // A zero open mode is what IsOpen takes for closed.
    mOpenMode = 0;
    mSize = 0;
    mFile = FM::FSSpec{};
    mDirty = false;
    mWindowStart = mWindowEnd = mPosition = 0;
    mFork = 0;
}

FM::OSErr CForkStream::WriteOutWindow() {
    if (!mDirty) return FM::noErr;
    // The whole window goes out, including bytes that were read and never changed.
    const int64_t count = mWindowEnd - mWindowStart;
    int64_t written = 0;
    const FM::OSErr err = FM::WriteFork(mFork, mWindowStart, count, mBuffer.get(), written);
    if (err != FM::noErr) return err;
    // On an error or a short write mDirty stays set, so a later call writes the same window again.
    if (written < count) return FM::ioErr;
    mDirty = false;
    return FM::noErr;
}

bool CForkStream::WriteWholeWindows(const uint8_t*& src, int64_t& count) {
    // Rounded down to whole windows: a count of 5000 sends 4096 bytes here and leaves 904 for the
    // caller's next turn.
    const int64_t whole = count / kWindowSize * kWindowSize;
    int64_t written = 0;
    const FM::OSErr err = FM::WriteFork(mFork, mPosition, whole, src, written);
    // With 4096 bytes to write and 3000 written, failed is 2048: the second window is kept in the
    // buffer and marked dirty. The limit of whole - kWindowSize keeps a window to copy even when
    // an error comes with all bytes written.
    if (err != FM::noErr || written < whole) {
        // Leave what writing window by window leaves: the windows before the
        // one that failed are in the file, that one is dirty in the window.
        const int64_t failed = std::min(std::max<int64_t>(written, 0), whole - kWindowSize) / kWindowSize * kWindowSize;
        std::memcpy(mBuffer.get(), src + failed, size_t(kWindowSize));
        mWindowStart = mPosition + failed;
        mPosition = mWindowEnd = mWindowStart + kWindowSize;
        mSize = std::max(mSize, mWindowEnd);
        mDirty = true;
        return false;
    }
    src += whole;
    count -= whole;
    mPosition += whole;
    mWindowStart = mWindowEnd = mPosition;
    mSize = std::max(mSize, mPosition);
    mDirty = false;
    return true;
}

bool CForkStream::ReadWholeWindows(uint8_t*& dst, int64_t& count) {
    // Bounded by the size as well as the request: 5000 bytes wanted with 3000 left in the file
    // reads 2048 here.
    const int64_t whole = std::min(count, mSize - mWindowStart) / kWindowSize * kWindowSize;
    int64_t delivered = 0;
    const FM::OSErr err = FM::ReadFork(mFork, mWindowStart, whole, dst, delivered);
    delivered = std::clamp<int64_t>(delivered, 0, whole);
    // Whole windows that arrived count as read window by window.
    const int64_t arrived = delivered / kWindowSize * kWindowSize;
    if (err == FM::noErr && delivered == whole) {
        dst += whole;
        count -= whole;
        mPosition = mWindowStart = mWindowEnd = mWindowStart + whole;
        return true;
    }
    // If 3000 of 4096 bytes arrive, 2048 count as read windows and the other 952 become the
    // window, with the position at its end.
    if (err == FM::eofErr) {
        // The file ended early: the last part window becomes the window,
        // and the read ends with what arrived, as window by window.
        mWindowStart += arrived;
        mWindowEnd = mWindowStart + (delivered - arrived);
        std::memcpy(mBuffer.get(), dst + arrived, size_t(delivered - arrived));
        mPosition = mWindowEnd;
        mState = kEof | kFail;
    } else {
        mPosition = mWindowStart = mWindowEnd = mWindowStart + arrived;
        mState = kBad;
    }
    return false;
}

uint32_t CForkStream::Open(FM::VolumeRef volume, std::string_view path, uint32_t mode, FM::FourCC fileType,
                           FM::FourCC creator) {
    if (IsOpen()) Close();
    // Bad from the start, so that each refusal below returns with the state already set.
    mState = kBad;

    FM::FSSpec spec;
    // The File Manager refuses a path of more than 255 bytes: never cut one.
    const FM::OSErr specErr = FM::MakeFSSpec(volume, FM::kRootFolderID, path, spec);
    if (specErr == FM::noErr) FM::ResolveAlias(spec);

    // Tested before the file is created or emptied, so a refused mode changes nothing on disk.
    if ((mode & kApp) || ((mode & kAte) && !(mode & kOut))) return kNotOpened;
    const int permission = (mode & kOut) ? FM::kReadWritePermission : FM::kReadPermission;

    FM::ForkRef fork = 0;
    if (specErr == FM::fnfErr) {
        if (!(mode & kOut)) return kNotOpened;
        if (FM::CreateFile(spec, creator, fileType) != FM::noErr) return kNotOpened;
        if (FM::OpenFork(spec, permission, fork) != FM::noErr) return kNotOpened;
    } else if (specErr != FM::noErr) {
        return kNotOpened;
    } else {
        if (FM::OpenFork(spec, permission, fork) != FM::noErr) return kNotOpened;
        if ((mode & kTrunc) && FM::SetForkSize(fork, 0) != FM::noErr) {
            // The stream does not own the fork yet, so Close would not release it.
            FM::CloseFork(fork);
            return kNotOpened;
        }
    }

    mState = 0;
    // From here on IsOpen holds, which lets the failure paths below release the fork through
    // Close. Close resets the state, so kBad is set after it.
    mOpenMode = mode;
    mFile = spec;
    mFork = fork;
    mPosition = mWindowStart = mWindowEnd = 0;
    mDirty = false;
    if (FM::GetForkSize(fork, mSize) != FM::noErr) {
        Close();
        mState = kBad;
        return kNotOpened;
    }
    if ((mode & kAte) && Seek(0, 2) == kInvalidPosition) {
        Close();
        mState = kBad;
        return kNotOpened;
    }
    return kOpened;
}

void CForkStream::Close() {
    bool failed = false;
    if (IsOpen()) {
        failed = WriteOutWindow() != FM::noErr;
        // A failed close can lose bytes the system still buffered.
        failed = FM::CloseFork(mFork) != FM::noErr || failed;
    }
    // This also drops a window that could not be written. The failure is recorded afterwards
    // because Reset clears the state.
    Reset();
    if (failed) mState = kBad;
}

CForkStream& CForkStream::Write(const void* buffer, int64_t count) {
    mState = 0;
    // A count of 0 succeeds even on a closed stream, and a negative count on an open one writes
    // nothing and leaves the state 0.
    if (count == 0) return *this;
    if (!IsOpen()) {
        mState = kBad;
        return *this;
    }
    if (count < 0) return *this;
    const auto* src = static_cast<const uint8_t*>(buffer);
    while (true) {
        const int64_t offset = mPosition - mWindowStart;
        const int64_t room = kWindowSize - offset;
        // A request that exactly fills the window does not stay here; it goes on to be written
        // out. From offset 100, 5000 bytes go as 1948 to fill the window, 2048 straight to the
        // file, and 1004 left in the new window.
        if (count < room) {
            std::memcpy(mBuffer.get() + offset, src, size_t(count));
            mPosition += count;
            mWindowEnd = std::max(mWindowEnd, mPosition);
            mSize = std::max(mSize, mPosition);
            mDirty = true;
            return *this;
        }
        if (offset == 0) {
            // Whole windows from the window's start replace all it holds:
            // they go out in one platform call, to the same places.
            if (!WriteWholeWindows(src, count)) {
                mState = kBad;
                return *this;
            }
            if (count == 0) return *this;
            continue;
        }
        // The request fills the window: write it out whole and go on.
        if (room > 0) {
            std::memcpy(mBuffer.get() + offset, src, size_t(room));
            mDirty = true;
        }
        count -= room;
        src += room;
        mPosition = mWindowEnd = mWindowStart + kWindowSize;
        mSize = std::max(mSize, mWindowEnd);
        if (WriteOutWindow() != FM::noErr) {
            mState = kBad;
            return *this;
        }
        mWindowStart = mWindowEnd = mPosition;
        if (count == 0) return *this;
    }
}

CForkStream& CForkStream::WriteWhole(const void* buffer, int64_t count) {
    mState = 0;
    if (count == 0) return *this;
    if (!IsOpen()) {
        mState = kBad;
        return *this;
    }
    if (count < 0) return *this;
    // Earlier buffered bytes must go out first, since the window is dropped below. If that fails,
    // the run is not started.
    if (WriteOutWindow() != FM::noErr) {
        mState = kBad;
        return *this;
    }
    int64_t written = 0;
    const FM::OSErr err = FM::WriteFork(mFork, mPosition, count, buffer, written);
    // The window now starts behind the run, whatever part of it arrived.
    mPosition += std::max<int64_t>(written, 0);
    mWindowStart = mWindowEnd = mPosition;
    mSize = std::max(mSize, mPosition);
    if (err != FM::noErr || written < count) mState = kBad;
    return *this;
}

CForkStream& CForkStream::Read(void* buffer, int64_t count) {
    mState = 0;
    // Unlike Write, this does not mark a closed stream bad; nothing is read and the state is 0.
    if (!IsOpen() || count <= 0) return *this;
    auto* dst = static_cast<uint8_t*>(buffer);
    bool endReported = false;
    while (true) {
        const int64_t avail = mWindowEnd - mPosition;
        if (count <= avail) {
            std::memcpy(dst, mBuffer.get() + (mPosition - mWindowStart), size_t(count));
            mPosition += count;
            return *this;
        }
        if (avail > 0) std::memcpy(dst, mBuffer.get() + (mPosition - mWindowStart), size_t(avail));
        mPosition += avail;
        dst += avail;
        count -= avail;
        // The file ended in the turn before, and its last bytes have just been handed over.
        if (endReported) return *this;

        // The window is about to be reused for other bytes, so changes in it have to reach the
        // file first.
        if (WriteOutWindow() != FM::noErr) {
            mState = kBad;
            return *this;
        }
        // The window is now empty at the position, which is where both ways of reading below
        // begin.
        mWindowStart = mWindowEnd;
        if (count >= kWindowSize && mWindowStart + kWindowSize <= mSize) {
            // The whole windows that the request and the size cover come
            // in one platform call; the rest through the window as before.
            if (!ReadWholeWindows(dst, count)) return *this;
            if (count == 0) return *this;
            continue;
        }
        const int64_t n = std::min<int64_t>(mSize - mWindowStart, kWindowSize);
        if (n <= 0) {
            mState = kEof | kFail;
            return *this;
        }
        int64_t delivered = 0;
        const FM::OSErr err = FM::ReadFork(mFork, mWindowStart, n, mBuffer.get(), delivered);
        if (err == FM::eofErr) {
            mState = kEof | kFail;
            // Not returned at once: one more turn copies out the bytes that did arrive.
            endReported = true;
        } else if (err != FM::noErr) {
            mState = kBad;
            return *this;
        }
        mWindowEnd = mWindowStart + std::clamp<int64_t>(delivered, 0, n);
        mPosition = mWindowStart;
    }
}

int64_t CForkStream::Seek(int64_t offset, int32_t whence) {
    int64_t base = 0;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = mPosition; break;
    case 2: base = mSize; break;
    default: mState = kBad; return kInvalidPosition;
    }
    int64_t target = 0;
    // Catches a sum beyond 64 bits as well as a place before the start: offset -150 from the end
    // of a 100-byte file gives -50 and is refused, with the position unmoved.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) {
        mState = kBad;
        return kInvalidPosition;
    }
    if (target > mSize) {
        if (!(mOpenMode & kOut)) {
            target = mSize;
        } else {
            WriteOutWindow();  // a failure shows when the window moves below
            if (FM::SetForkSize(mFork, target) == FM::noErr) mSize = target;
        }
    }
    // Inside the window only the position changes, and a dirty window stays unwritten. The
    // window's end does not count as inside, so even a seek by 0 from there writes the window out
    // and starts an empty one.
    if (mWindowStart <= target && target < mWindowEnd) {
        mPosition = target;
        mState = 0;
        return target;
    }
    if (mDirty && WriteOutWindow() != FM::noErr) {
        WriteOutWindow();
        mState = kBad;
        return kInvalidPosition;
    }
    mWindowStart = mWindowEnd = target;
    mSize = std::max(mSize, target);
    mPosition = target;
    mState = 0;
    return target;
}

CForkStream& CForkStream::SeekRead(int64_t offset, int32_t whence) {
    // A read past the end leaves fail set, so Clear must come before this call. Seek itself needs
    // no Clear, as it sets the state to 0 when it succeeds.
    if (!Good() || !(mOpenMode & kIn))
        mState = kBad;
    else
        Seek(offset, whence);
    return *this;
}

CForkStream& CForkStream::SeekWrite(int64_t offset, int32_t whence) {
    if (!Good() || !(mOpenMode & kOut))
        mState = kBad;
    else
        Seek(offset, whence);
    return *this;
}

int64_t CForkStream::TellRead() const { return Good() ? mPosition : kInvalidPosition; }

bool CForkStream::SetSize(int64_t size) {
    // Done before the size changes, because a window written afterwards could make a shortened
    // file grow again.
    if (WriteOutWindow() != FM::noErr) return false;
    if (FM::SetForkSize(mFork, size) != FM::noErr) return false;
    mSize = size;
    mPosition = std::min(mPosition, size);
    // Emptied so that bytes beyond a smaller size cannot be read back from the buffer.
    mWindowStart = mWindowEnd = mPosition;
    return true;
}

FM::OSErr CForkStream::Flush() { return WriteOutWindow(); }

FM::OSErr CForkStream::Sync() {
    if (const FM::OSErr err = WriteOutWindow(); err != FM::noErr) return err;
    // A closed stream has nothing to force out, which counts as success.
    if (!IsOpen()) return FM::noErr;
    return FM::SyncFork(mFork);
}

FM::OSErr CForkStream::StartWriteBack(int64_t offset, int64_t count) {
    if (!IsOpen()) return FM::rfNumErr;
    // The window is not written out first, so buffered bytes are not covered unless Flush came
    // before.
    return FM::StartWriteBack(mFork, offset, count);
}

FM::OSErr CForkStream::ReserveSpace(int64_t size) {
    if (!IsOpen()) return FM::rfNumErr;
    return FM::ReserveForkSpace(mFork, size);
}

}  // namespace QVLib
