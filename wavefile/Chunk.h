#pragma once

// A small object model of files made of tagged, sized chunks (RIFF and IFF).
// Writers build a tree in memory and write it in one pass, patching each
// size once its body is written; readers walk a container's children with
// CChunkIterator, which checks every child header against the container's
// bounds before anything is read from it.

#include <cstdint>
#include <memory>
#include <vector>

#include "wavefile/ChunkId.h"

namespace QVLib {

class CByteOrderStream;
class CChunkIterator;

class CChunk {
public:
    // Readers refuse sizes of 2^31 or more and bodies starting at 2^31 or later.
    static constexpr uint32_t kMaxReadSize = 0x7FFFFFFF;
    static constexpr int64_t kMaxDataOffset = 0x7FFFFFFF;

    class CHeader {
    public:
        CHeader() = default;
        explicit CHeader(CChunkId chunkId) : id(std::move(chunkId)) {}
        CHeader(const CHeader&) = default;
        CHeader& operator=(const CHeader&) = default;
        virtual ~CHeader() = default;

        // Reads id and size; dataOffset becomes the position after them.
        bool Read(CByteOrderStream& stream);
        // Writes id and size; dataOffset becomes the position after them.
        bool Write(CByteOrderStream& stream);
        // Closes a chunk whose body ends at the write position: patches the
        // size field, returns to the body's end and pads an odd body.
        bool EndWrite(CByteOrderStream& stream);
        // Moves the read position past the body and its pad byte.
        bool SeekPastData(CByteOrderStream& stream) const;

        // End of the body (without the pad byte).
        int64_t DataEnd() const { return dataOffset + int64_t(size); }

        // Size and body start within what readers take.
        bool WithinReadLimits() const {
            return size <= kMaxReadSize && dataOffset >= 0 && dataOffset <= kMaxDataOffset;
        }

        CChunkId id;
        uint32_t size = 0;
        int64_t dataOffset = 0;
    };

    explicit CChunk(CChunkId id);
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;
    virtual ~CChunk();

    virtual bool Read(CByteOrderStream& stream);
    virtual bool Write(CByteOrderStream& stream);
    virtual bool ReadBody(CByteOrderStream& stream) = 0;
    virtual bool WriteBody(CByteOrderStream& stream) = 0;

    // Reads a header at the read position and takes it only when it is
    // sound and carries this chunk's id.
    bool ReadHeader(CByteOrderStream& stream);

    CHeader& Header() { return *mHeader; }
    const CHeader& Header() const { return *mHeader; }

protected:
    std::unique_ptr<CHeader> mHeader;
};

class CContainerChunk : public CChunk {
public:
    CContainerChunk(CChunkId id, CChunkId formType);
    ~CContainerChunk() override;

    bool Read(CByteOrderStream& stream) override;
    bool ReadBody(CByteOrderStream& stream) override;
    bool WriteBody(CByteOrderStream& stream) override;
    // A new, empty child for an id this container knows; null otherwise.
    virtual std::unique_ptr<CChunk> CreateChunk(CChunkId id) = 0;

    bool ReadFormType(CByteOrderStream& stream);
    bool WriteFormType(CByteOrderStream& stream);

    const CChunkId& FormType() const { return mFormType; }

    // Children in file order; null entries stand for ids this container
    // does not know and are skipped when writing.
    std::vector<std::unique_ptr<CChunk>>& Children() { return mChildren; }

protected:
    CChunkId mFormType;
    std::vector<std::unique_ptr<CChunk>> mChildren;
};

class CChunkIterator {
public:
    // Iterator states: the stream state bits.
    static constexpr uint32_t kGood = 0;
    static constexpr uint32_t kEnd = 2;
    static constexpr uint32_t kFailed = 4;

    explicit CChunkIterator(CByteOrderStream& stream);
    ~CChunkIterator();
    CChunkIterator(const CChunkIterator&) = delete;
    CChunkIterator& operator=(const CChunkIterator&) = delete;

    // Reads the container's header and form type at the read position.
    bool Enter(CContainerChunk& container);
    void First();
    void Next();
    bool GetHeader(CChunk::CHeader& out) const;
    // Reads the current child as an object of the parent's factory; true
    // with out null for an id that the parent does not know.
    bool ReadChunk(std::unique_ptr<CChunk>& out);
    // The next child header at the read position, or null when it does not
    // fit the parent; the read position is left on the header's first byte.
    std::unique_ptr<CChunk::CHeader> ReadNextHeader();

    uint32_t State() const { return mState; }
    bool IsGood() const { return mState == kGood; }
    bool HasFailed() const { return (mState & kFailed) != 0; }

private:
    friend class CContainerChunk;
    bool Inside(int64_t position) const;

    CByteOrderStream& mStream;
    CContainerChunk* mParent = nullptr;
    std::unique_ptr<CChunk::CHeader> mCurrent;
    uint32_t mState = kFailed;
};

enum class WalkStep { Continue, Stop, Fail };

// The walk every reader performs: enter the container at the read position,
// then call visit(iterator, header) for each child in file order until it
// says Stop. True when the walk stopped or reached the container's end;
// false when it could not enter, a child did not fit, or visit said Fail.
template <class Visit>
bool WalkChildren(CByteOrderStream& stream, CContainerChunk& container, Visit&& visit) {
    CChunkIterator it(stream);
    if (!it.Enter(container)) return false;
    CChunk::CHeader header;
    for (it.First(); it.IsGood(); it.Next()) {
        if (!it.GetHeader(header)) return false;
        switch (visit(it, header)) {
        case WalkStep::Continue: break;
        case WalkStep::Stop: return true;
        case WalkStep::Fail: return false;
        }
    }
    return !it.HasFailed();
}

}  // namespace QVLib
