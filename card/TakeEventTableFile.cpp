// Reading and writing a song's take-event table through its card files.
#include <cstring>
#include <type_traits>
#include <vector>

#include "card/SongFiles.h"
#include "card/TakeEventTable.h"
#include "fileaccess/ByteOrderStream.h"

namespace QVLib::QV {

namespace {

constexpr uint32_t kOpenRead = CForkStream::kIn;
constexpr uint32_t kOpenReadWrite = CForkStream::kIn | CForkStream::kOut;

constexpr uint8_t kMaxRateCode = 2;
constexpr uint8_t kMaxModeCode = 4;

// Each scalar is checked as it comes: a later read clears the state and
// could hide an earlier failure.
template <typename T>
bool Get(CByteOrderStream& stream, T& value) {
    static_assert(std::is_integral_v<T>);
    stream.ReadScalar(&value, int32_t(sizeof value));
    return stream.Good();
}

template <typename T>
bool Put(CByteOrderStream& stream, T value) {
    static_assert(std::is_integral_v<T>);
    stream.WriteScalar(&value, int32_t(sizeof value));
    return stream.Good();
}

// The room in a buffer that one record fills, little-endian as the file is.
struct Buffer {
    uint8_t* at;
};

template <typename T>
bool Put(Buffer& buffer, T value) {
    static_assert(std::is_integral_v<T> && std::is_unsigned_v<T>);
    for (size_t i = 0; i < sizeof value; ++i) *buffer.at++ = uint8_t(value >> (8 * i));
    return true;
}

// Counts the bytes a writer puts, so that the buffer's room for a record is
// checked against its layout when this file compiles.
struct ByteCount {
    size_t bytes = 0;
};

template <typename T>
constexpr bool Put(ByteCount& count, T) {
    count.bytes += sizeof(T);
    return true;
}

// The one layout of each record, for the stream and the buffer alike.
template <typename Sink>
constexpr bool PutListHead(Sink& sink, const TakeListHead& head) {
    return Put(sink, head.first) && Put(sink, head.last) && Put(sink, head.count) && Put(sink, head.reserved);
}

template <typename Sink>
constexpr bool PutEntry(Sink& sink, const TakeEntry& e) {
    return Put(sink, e.track) && Put(sink, e.vtrack) && Put(sink, e.flags) && Put(sink, e.modeCode) &&
           Put(sink, e.group) && Put(sink, e.prev) && Put(sink, e.next) && Put(sink, e.reserved) && Put(sink, e.take) &&
           Put(sink, e.offset) && Put(sink, e.position) && Put(sink, e.length) && Put(sink, e.reserved2);
}

template <typename Record, bool (*Write)(ByteCount&, const Record&)>
constexpr size_t WrittenSize() {
    ByteCount count;
    Write(count, Record{});
    return count.bytes;
}
static_assert(WrittenSize<TakeListHead, PutListHead<ByteCount>>() == kTakeListHeadSize);
static_assert(WrittenSize<TakeEntry, PutEntry<ByteCount>>() == kTakeEntrySize);

// Appends a record of `size` bytes to `out` through its writer: the room is
// made once per record rather than once per byte.
template <typename Record, typename Writer>
void Append(std::vector<uint8_t>& out, const Record& record, size_t size, Writer write) {
    const size_t at = out.size();
    out.resize(at + size);
    Buffer buffer{out.data() + at};
    write(buffer, record);
}

bool GetRaw(CByteOrderStream& stream, uint8_t* bytes, int64_t n) {
    stream.stream.Read(bytes, n);
    return stream.Good();
}

// Forces a stream we wrote through to the card, closes it and tells whether
// every byte reached the file: an import names its new takes in the song's
// files only once their data is on the card, and counts on these bytes being
// there too when it reports success.
bool CloseWritten(CByteOrderStream& stream) {
    if (!stream.Good()) return false;
    const bool synced = stream.stream.Sync() == FM::noErr;
    stream.stream.Close();
    return synced && stream.Good();
}

}  // namespace

bool ReadTakeEventHeader(TakeEventHeader& h, CByteOrderStream& stream) {
    return GetRaw(stream, h.raw0, sizeof h.raw0) && GetRaw(stream, h.raw32, sizeof h.raw32) &&
           Get(stream, h.trackCount) && Get(stream, h.vtrackCount) && Get(stream, h.eventCount) &&
           Get(stream, h.clusterSize) && Get(stream, h.field56) && Get(stream, h.field60);
}

bool ReadTakeListHead(TakeListHead& head, CByteOrderStream& stream) {
    return Get(stream, head.first) && Get(stream, head.last) && Get(stream, head.count) && Get(stream, head.reserved);
}

bool WriteTakeListHead(const TakeListHead& head, CByteOrderStream& stream) { return PutListHead(stream, head); }

void WriteTakeListHead(const TakeListHead& head, std::vector<uint8_t>& out) {
    Append(out, head, kTakeListHeadSize, PutListHead<Buffer>);
}

bool ReadTakeEntry(TakeEntry& e, CByteOrderStream& stream) {
    return Get(stream, e.track) && Get(stream, e.vtrack) && Get(stream, e.flags) && Get(stream, e.modeCode) &&
           Get(stream, e.group) && Get(stream, e.prev) && Get(stream, e.next) && Get(stream, e.reserved) &&
           Get(stream, e.take) && Get(stream, e.offset) && Get(stream, e.position) && Get(stream, e.length) &&
           Get(stream, e.reserved2);
}

bool WriteTakeEntry(const TakeEntry& entry, CByteOrderStream& stream) { return PutEntry(stream, entry); }

void WriteTakeEntry(const TakeEntry& entry, std::vector<uint8_t>& out) {
    Append(out, entry, kTakeEntrySize, PutEntry<Buffer>);
}

std::vector<uint8_t> CTakeEventTable::BuildListsAndEntries() const {
    std::vector<uint8_t> out;
    out.reserve(size_t(FileSize() - kTakeEventHeaderSize));
    for (const TakeListHead& head : lists) WriteTakeListHead(head, out);
    for (const TakeListHead& head : trackLists) WriteTakeListHead(head, out);
    for (const TakeEntry& entry : events) WriteTakeEntry(entry, out);
    return out;
}

bool CTakeEventTable::ReadFrom(CByteOrderStream& stream) {
    Reset();
    TakeEventHeader header;
    if (!ReadTakeEventHeader(header, stream)) {
        Reset();
        return false;
    }
    if (!IsUsableHeader(header)) return false;
    SetTrackCounts(header.trackCount, header.vtrackCount);
    SetTakeCapacity(header.eventCount);
    clusterSize = header.clusterSize;

    for (TakeListHead& head : lists)
        if (!ReadTakeListHead(head, stream)) return false;
    for (TakeListHead& head : trackLists)
        if (!ReadTakeListHead(head, stream)) return false;
    for (TakeEntry& entry : events)
        if (!ReadTakeEntry(entry, stream)) return false;
    return Validate();
}

bool CTakeEventFile::ReadTable(CTakeEventTable& table) { return table.ReadFrom(stream); }

bool CTakeEventFile::WriteTable(const CTakeEventTable& table) {
    CForkStream& fork = stream.stream;
    // Write only onto the layout the table was read from, and keep the
    // file's length: another layout would be corrupted by these bytes.
    TakeEventHeader header;
    fork.SeekRead(0, 0);
    if (!fork.Good() || !ReadTakeEventHeader(header, stream)) return false;
    if (header.trackCount != table.trackCount || header.vtrackCount != table.vtrackCount ||
        header.eventCount != table.eventCount || uint64_t(fork.Size()) < table.FileSize())
        return false;

    // The lists and entries go out from offset 64, so the header's bytes are
    // never rewritten, in one write: the file holds the old table or the new
    // one, and a failed write leaves nothing buffered to reach it later.
    const std::vector<uint8_t> bytes = table.BuildListsAndEntries();
    fork.SeekWrite(kTakeEventHeaderSize, 0);
    if (!fork.Good()) return false;
    fork.WriteWhole(bytes.data(), int64_t(bytes.size()));
    return fork.Good();
}

bool CTakeEventTable::Load() {
    // The record's codes choose the block format of every take; refuse a
    // song whose codes name none.
    if (record.rateCode > kMaxRateCode || record.modeCode > kMaxModeCode) return false;

    CTakeEventFile file(formatCode);
    if (!file.Open(volume, folder, record.songNumber, kOpenRead)) return false;
    if (!file.ReadTable(*this)) return false;
    for (size_t i = 0; i < trackLists.size() && i < usedTracks.size(); ++i)
        usedTracks.set(i, !IsListEmpty(trackLists[i]));
    file.stream.stream.Close();
    return true;
}

bool CTakeEventTable::Save(uint32_t flags) {
    // The file objects open only files that exist: a missing song file is
    // reported, never created.
    if (flags & 1) {
        CSongInfoFile info(formatCode, record.modelIndex);
        if (!info.Open(volume, folder, record.songNumber, kOpenReadWrite)) return false;
        if (!info.ClearFlagByte(*this) || !CloseWritten(info.stream)) return false;
    }
    if (flags & 2) {
        CTakeEventFile file(formatCode);
        if (!file.Open(volume, folder, record.songNumber, kOpenReadWrite)) return false;
        if (!file.WriteTable(*this) || !CloseWritten(file.stream)) return false;
    }
    return true;
}

}  // namespace QVLib::QV
