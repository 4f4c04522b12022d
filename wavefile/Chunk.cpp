/*
 * Reads and writes nested chunks whose size is known only once the body is done. Writing recurses:
 * a chunk puts down its header, WriteBody produces the content and EndWrite patches the size, so
 * children are closed before their container is measured. Reading goes through CChunkIterator,
 * which checks a child's header, rewinds to it and lets the object from the parent's CreateChunk
 * read it again. Both directions depend on the stream's current position.
 */
#include "wavefile/Chunk.h"

#include "wavefile/StreamAccess.h"

namespace QVLib {

namespace SA = StreamAccess;

// ------------------------------------------------------------------ CHeader

bool CChunk::CHeader::Read(CByteOrderStream& stream) {
    if (!id.Read(stream)) return false;
    if (!SA::ReadNumber(stream, size)) return false;
    dataOffset = SA::TellRead(stream);
    return SA::Good(stream);
}

bool CChunk::CHeader::Write(CByteOrderStream& stream) {
    if (!id.Write(stream)) return false;
    if (!SA::WriteNumber(stream, size)) return false;
    dataOffset = SA::TellWrite(stream);
    return SA::Good(stream);
}

// A 5-byte body at offset 20 ends at 25: the size 5 goes to offset 16, the position returns to 25
// and a zero byte follows, so the next chunk starts at 26. The pad byte is not counted in this
// chunk's size, but it is in the container's.
bool CChunk::CHeader::EndWrite(CByteOrderStream& stream) {
    const int64_t end = SA::TellWrite(stream);
    if (end < 0 || end < dataOffset || dataOffset < 4) return false;
    // A body that does not fit the 32-bit size field would leave a size
    // that lies about the file.
    if (end - dataOffset > int64_t(UINT32_MAX)) return false;
    size = uint32_t(end - dataOffset);
    if (!SA::SeekWrite(stream, dataOffset - 4)) return false;
    if (!SA::WriteNumber(stream, size)) return false;
    // Writing the size leaves the position at the body's start, where the pad byte would overwrite
    // the first body byte.
    if (!SA::SeekWrite(stream, end)) return false;
    if (size & 1) {
        const uint8_t pad = 0;
        if (!SA::WriteRaw(stream, &pad, 1)) return false;
    }
    return SA::Good(stream);
}

bool CChunk::CHeader::SeekPastData(CByteOrderStream& stream) const {
    return SA::SeekRead(stream, DataEnd() + (size & 1));
}

// ------------------------------------------------------------------ CChunk

CChunk::CChunk(CChunkId id) : mHeader(std::make_unique<CHeader>(std::move(id))) {}

CChunk::~CChunk() = default;

// The header is read into a local, so a refused one leaves the chunk's own header as it was; the
// stream has moved on all the same.
bool CChunk::ReadHeader(CByteOrderStream& stream) {
    CHeader read;
    if (!read.Read(stream) || !read.WithinReadLimits()) return false;
    if (!(read.id == mHeader->id)) return false;
    *mHeader = read;
    return true;
}

bool CChunk::Read(CByteOrderStream& stream) { return ReadHeader(stream) && ReadBody(stream); }

bool CChunk::Write(CByteOrderStream& stream) {
    if (!mHeader->Write(stream)) return false;
    if (!WriteBody(stream)) return false;
    return mHeader->EndWrite(stream);
}

// ------------------------------------------------------------------ CContainerChunk

CContainerChunk::CContainerChunk(CChunkId id, CChunkId type) : CChunk(std::move(id)), mFormType(std::move(type)) {}

CContainerChunk::~CContainerChunk() = default;

bool CContainerChunk::ReadFormType(CByteOrderStream& stream) {
    CChunkId read;
    return read.Read(stream) && read == mFormType;
}

bool CContainerChunk::WriteFormType(CByteOrderStream& stream) { return mFormType.Write(stream); }

// A container is read through its own Read, which handles the form type and the children together.
bool CContainerChunk::ReadBody(CByteOrderStream&) { return false; }

bool CContainerChunk::WriteBody(CByteOrderStream& stream) {
    if (!WriteFormType(stream)) return false;
    for (auto& child : mChildren) {
        if (child && !child->Write(stream)) return false;
    }
    return true;
}

// Appends to mChildren, with a null for an unknown id, and keeps what it has read when a later
// child fails. mParent is set directly because Enter would read the header and form type a second
// time.
bool CContainerChunk::Read(CByteOrderStream& stream) {
    if (!ReadHeader(stream) || !ReadFormType(stream)) return false;
    CChunkIterator it(stream);
    it.mParent = this;
    for (it.First(); it.IsGood(); it.Next()) {
        std::unique_ptr<CChunk> child;
        if (!it.ReadChunk(child)) return false;
        mChildren.push_back(std::move(child));
    }
    return !it.HasFailed();
}

// ------------------------------------------------------------------ CChunkIterator

CChunkIterator::CChunkIterator(CByteOrderStream& s) : mStream(s) {}

CChunkIterator::~CChunkIterator() = default;

bool CChunkIterator::Enter(CContainerChunk& container) {
    if (!container.ReadHeader(mStream) || !container.ReadFormType(mStream)) return false;
    mParent = &container;
    return true;
}

// Positions are compared in 64 bits, so a container near the 2 GiB limit
// never wraps to an empty range.
bool CChunkIterator::Inside(int64_t position) const {
    const CChunk::CHeader& p = mParent->Header();
    return position >= p.dataOffset && position < p.DataEnd();
}

// Both ends of the child's body must lie within the parent, and either may equal its end: in a
// parent ending at 40, a header at 32 is accepted with size 0 and refused with size 1.
std::unique_ptr<CChunk::CHeader> CChunkIterator::ReadNextHeader() {
    if (!mParent) return nullptr;
    auto next = std::make_unique<CChunk::CHeader>();
    if (!next->Read(mStream) || !next->WithinReadLimits()) return nullptr;
    const CChunk::CHeader& p = mParent->Header();
    const int64_t start = p.dataOffset;
    const int64_t end = p.DataEnd();
    if (next->dataOffset < start || next->dataOffset > end) return nullptr;
    if (next->DataEnd() < start || next->DataEnd() > end) return nullptr;
    if (!SA::SeekRead(mStream, -8, 1)) return nullptr;
    return next;
}

void CChunkIterator::First() {
    mCurrent.reset();
    mState = kFailed;
    if (!mParent) return;
    if (!SA::SeekRead(mStream, mParent->Header().dataOffset + 4)) return;
    // A container holding only its form type counts as failed as well as ended, so
    // CContainerChunk::Read and WalkChildren refuse it, whereas Next reports a plain end.
    if (!Inside(SA::TellRead(mStream))) {
        mState = kEnd | kFailed;
        return;
    }
    mCurrent = ReadNextHeader();
    mState = mCurrent ? kGood : kFailed;
}

// Moves on from the held header and not from the read position, so a visitor may leave the stream
// anywhere or skip the child.
void CChunkIterator::Next() {
    if (mState != kGood) return;
    const bool moved = mCurrent->SeekPastData(mStream);
    mCurrent.reset();
    if (!moved) {
        mState |= kFailed;
        return;
    }
    if (!Inside(SA::TellRead(mStream))) {
        mState |= kEnd;
        return;
    }
    mCurrent = ReadNextHeader();
    mState = mCurrent ? kGood : kFailed;
}

bool CChunkIterator::GetHeader(CChunk::CHeader& out) const {
    if (mState != kGood || !mCurrent) return false;
    out.id = mCurrent->id;
    out.size = mCurrent->size;
    out.dataOffset = mCurrent->dataOffset;
    return true;
}

bool CChunkIterator::ReadChunk(std::unique_ptr<CChunk>& out) {
    out.reset();
    if (mState != kGood || !mCurrent) return false;
    std::unique_ptr<CChunk> chunk = mParent->CreateChunk(mCurrent->id);
    if (!chunk) return true;
    if (!chunk->Read(mStream)) return false;
    // A body reader that went past the chunk's end read another chunk's bytes.
    if (mCurrent->DataEnd() < SA::TellRead(mStream)) return false;
    out = std::move(chunk);
    return true;
}

}  // namespace QVLib
