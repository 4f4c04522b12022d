// Reading and writing a song's take-event table through its card files.
#include <cstring>
#include <type_traits>
#include <vector>

#include "card/SongFiles.h"
#include "card/TableRedoRecord.h"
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

// The file's bytes in memory, read little-endian as the file is.
struct Bytes {
    const uint8_t* at;
    const uint8_t* end;
};

bool GetRaw(Bytes& bytes, uint8_t* out, int64_t n) {
    if (bytes.end - bytes.at < n) return false;
    std::memcpy(out, bytes.at, size_t(n));
    bytes.at += n;
    return true;
}

template <typename T>
bool Get(Bytes& bytes, T& value) {
    static_assert(std::is_integral_v<T> && std::is_unsigned_v<T>);
    if (size_t(bytes.end - bytes.at) < sizeof value) return false;
    value = 0;
    for (size_t i = 0; i < sizeof value; ++i) value = T(value | T(*bytes.at++) << (8 * i));
    return true;
}

// The one layout of each record read, from the stream and from memory alike.
template <typename Source>
bool GetHeader(Source& source, TakeEventHeader& h) {
    return GetRaw(source, h.raw0, sizeof h.raw0) && GetRaw(source, h.raw32, sizeof h.raw32) &&
           Get(source, h.trackCount) && Get(source, h.vtrackCount) && Get(source, h.eventCount) &&
           Get(source, h.clusterSize) && Get(source, h.field56) && Get(source, h.field60);
}

template <typename Source>
bool GetListHead(Source& source, TakeListHead& head) {
    return Get(source, head.first) && Get(source, head.last) && Get(source, head.count) && Get(source, head.reserved);
}

template <typename Source>
bool GetEntry(Source& source, TakeEntry& e) {
    return Get(source, e.track) && Get(source, e.vtrack) && Get(source, e.flags) && Get(source, e.modeCode) &&
           Get(source, e.group) && Get(source, e.prev) && Get(source, e.next) && Get(source, e.reserved) &&
           Get(source, e.take) && Get(source, e.offset) && Get(source, e.position) && Get(source, e.length) &&
           Get(source, e.reserved2);
}

}  // namespace

// An import names its new takes in the song's files only once their data is
// on the card, and counts on these bytes being there too when it reports
// success.
bool CloseWritten(CByteOrderStream& stream) {
    if (!stream.Good()) return false;
    const bool synced = stream.stream.Sync() == FM::noErr;
    stream.stream.Close();
    return synced && stream.Good();
}

bool ReadTakeEventHeader(TakeEventHeader& header, CByteOrderStream& stream) { return GetHeader(stream, header); }

bool ReadTakeListHead(TakeListHead& head, CByteOrderStream& stream) { return GetListHead(stream, head); }

bool WriteTakeListHead(const TakeListHead& head, CByteOrderStream& stream) { return PutListHead(stream, head); }

void WriteTakeListHead(const TakeListHead& head, std::vector<uint8_t>& out) {
    Append(out, head, kTakeListHeadSize, PutListHead<Buffer>);
}

bool ReadTakeEntry(TakeEntry& entry, CByteOrderStream& stream) { return GetEntry(stream, entry); }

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

template <typename Source>
bool CTakeEventTable::ReadFromSource(Source& source) {
    Reset();
    TakeEventHeader header;
    if (!GetHeader(source, header)) {
        Reset();
        return false;
    }
    if (!IsUsableHeader(header)) return false;
    SetTrackCounts(header.trackCount, header.vtrackCount);
    SetTakeCapacity(header.eventCount);
    clusterSize = header.clusterSize;

    for (TakeListHead& head : lists)
        if (!GetListHead(source, head)) return false;
    for (TakeListHead& head : trackLists)
        if (!GetListHead(source, head)) return false;
    for (TakeEntry& entry : events)
        if (!GetEntry(source, entry)) return false;
    return Validate();
}

bool CTakeEventTable::ReadFrom(CByteOrderStream& stream) { return ReadFromSource(stream); }

bool CTakeEventTable::ReadFrom(const std::vector<uint8_t>& fileBytes) {
    Bytes bytes{fileBytes.data(), fileBytes.data() + fileBytes.size()};
    return ReadFromSource(bytes);
}

bool CTakeEventFile::ReadTable(CTakeEventTable& table) { return table.ReadFrom(stream); }

bool CTakeEventFile::WriteTable(const CTakeEventTable& table) {
    return WriteListsAndEntries(table, table.BuildListsAndEntries());
}

bool CTakeEventFile::ReadListsAndEntries(size_t count, std::vector<uint8_t>& out) {
    CForkStream& fork = stream.stream;
    out.assign(count, 0);
    fork.SeekRead(kTakeEventHeaderSize, 0);
    if (fork.Good()) fork.Read(out.data(), int64_t(count));
    return fork.Good();
}

bool CTakeEventFile::HoldsLayoutOf(const CTakeEventTable& table) {
    CForkStream& fork = stream.stream;
    TakeEventHeader header;
    fork.SeekRead(0, 0);
    if (!fork.Good() || !ReadTakeEventHeader(header, stream)) return false;
    return header.trackCount == table.trackCount && header.vtrackCount == table.vtrackCount &&
           header.eventCount == table.eventCount && uint64_t(fork.Size()) >= table.FileSize();
}

bool CTakeEventFile::WriteListsAndEntries(const CTakeEventTable& table, const std::vector<uint8_t>& bytes) {
    CForkStream& fork = stream.stream;
    // Write only onto the layout the table was read from, and keep the
    // file's length: another layout would be corrupted by these bytes.
    if (!HoldsLayoutOf(table) || bytes.size() != table.FileSize() - kTakeEventHeaderSize) return false;

    // The lists and entries go out from offset 64, so the header's bytes are
    // never rewritten, in one write: a killed process leaves the old table or
    // the new one, and a failed write leaves nothing buffered to reach it
    // later. A card that loses its power keeps only single sectors whole:
    // the save's redo record covers that.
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
    // The table's redo record reaches the computer before anything of the
    // card is touched; without it the save does not begin.
    CTableSaveRecord redo;
    std::vector<uint8_t> bytes;
    if (flags & 2) {
        bytes = BuildListsAndEntries();
        if (!redo.Write(*this, bytes)) return false;
    }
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
        redo.TableWriteBegins();
        if (!file.WriteListsAndEntries(*this, bytes) || !CloseWritten(file.stream)) return false;
        redo.Remove();
    }
    return true;
}

}  // namespace QVLib::QV
