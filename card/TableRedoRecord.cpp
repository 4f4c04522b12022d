#include "card/TableRedoRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "card/CardFormat.h"
#include "card/ClusterStream.h"
#include "card/SongFiles.h"
#include "card/TakeDataFile.h"
#include "card/TakeEventTable.h"
#include "fileaccess/ByteOrderStream.h"
#include "fileaccess/PathUtils.h"
#include "platform/filemanager/FileManager.h"

namespace QVLib::QV {

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'T', 'A', 'B', 'L', 'E', '1'};  // no terminator

// The card keeps single sectors whole when its power goes.
constexpr size_t kSectorBytes = 512;

// Far above the 255 bytes the File Manager allows a name or a path.
constexpr size_t kMaxIdentityBytes = 1024;
// The largest region a table has: the fixed list heads, 8 × 8 virtual
// track list heads and 65535 entries.
constexpr size_t kMaxRegionBytes = (kFixedListCount + 64) * size_t(kTakeListHeadSize) + size_t(0xFFFF) * kTakeEntrySize;
constexpr size_t kFixedRecordBytes = sizeof kMagic + 2 + 2 + 8 + 4 + 8;
constexpr size_t kMaxRecordBytes = kFixedRecordBytes + 2 * kMaxIdentityBytes + 2 * kMaxRegionBytes;

// Names a set-aside record may take: ".1.aside" up to this.
constexpr int kMaxAsideNames = 999;

constexpr uint32_t kReadMode = CForkStream::kIn | CForkStream::kBinary;
constexpr uint32_t kWriteMode = CForkStream::kOut | CForkStream::kTrunc | CForkStream::kBinary;

// FNV-1a, 64 bits: the record's name and its checksum.
uint64_t Hash(const uint8_t* bytes, size_t count, uint64_t hash = 14695981039346656037ull) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// Writes the record's fields in order into room made for all of them.
struct Writer {
    uint8_t* at;

    void Put(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) *at++ = uint8_t(value >> (8 * i));
    }

    void PutBytes(const void* bytes, size_t count) {
        if (count > 0) std::memcpy(at, bytes, count);
        at += count;
    }
};

// Reads the record's fields in order; every read is checked against the
// bytes that are left.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;

    size_t Left() const { return size_t(end - at); }

    bool Get(uint64_t& value, int bytes) {
        if (Left() < size_t(bytes)) return false;
        value = 0;
        for (int i = 0; i < bytes; ++i) value |= uint64_t(*at++) << (8 * i);
        return true;
    }

    template <typename Container>
    bool GetBytes(Container& out, uint64_t count) {
        if (count > Left()) return false;
        out.assign(at, at + count);
        at += count;
        return true;
    }

    template <typename Container>
    bool GetCounted(Container& out, int countBytes, uint64_t maximum) {
        uint64_t count = 0;
        return Get(count, countBytes) && count <= maximum && GetBytes(out, count);
    }
};

std::string RecordPath(const std::string& name) { return ":" + name; }

bool Exists(FM::VolumeRef volume, const std::string& path, bool& exists) {
    FM::FSSpec spec;
    const FM::OSErr err = MakeFSSpecFromPath(volume, path, spec);
    exists = err == FM::noErr;
    return err == FM::noErr || err == FM::fnfErr;
}

enum class Found { None, Bad, Good, Unreadable };

Found ReadRecord(FM::VolumeRef state, const std::string& name, TableRedoRecord& out) {
    bool exists = false;
    if (!Exists(state, RecordPath(name), exists)) return Found::Unreadable;
    if (!exists) return Found::None;
    CForkStream in;
    if (in.Open(state, RecordPath(name), kReadMode, 0, 0) != CForkStream::kOpened) return Found::Unreadable;
    // Larger than any record this program writes: not one of its records.
    if (in.Size() < 0 || uint64_t(in.Size()) > kMaxRecordBytes) return Found::Bad;
    std::vector<uint8_t> bytes(size_t(in.Size()));
    in.Read(bytes.data(), int64_t(bytes.size()));
    if (!in.Good()) return Found::Unreadable;
    return DecodeRedoRecord(bytes, out) ? Found::Good : Found::Bad;
}

// The song's record in the state folder, and the folder and the record's
// name. None without a state folder, and for a record of another card or
// song whose identity has the same hash.
Found ReadRecordOf(const CTakeEventTable& song, FM::VolumeRef& state, std::string& name, TableRedoRecord& record) {
    SongIdentity identity;
    if (!GetSongIdentity(song, identity)) return Found::Unreadable;
    const FM::OSErr folder = FM::FindStateFolder(kStateFolderName, false, state);
    if (folder == FM::fnfErr) return Found::None;
    if (folder != FM::noErr) return Found::Unreadable;
    name = RedoRecordName(identity);
    const Found found = ReadRecord(state, name, record);
    return found == Found::Good && !(record.song == identity) ? Found::None : found;
}

bool RemoveRecord(FM::VolumeRef state, const std::string& name) {
    const FM::OSErr err = DeleteFileByPath(state, RecordPath(name));
    return err == FM::noErr || err == FM::fnfErr;
}

// Renames the record to the first free "table-....N.aside": kept for
// whoever looks into it, never applied.
bool SetAside(FM::VolumeRef state, const std::string& name) {
    const std::string stem = name.substr(0, name.rfind('.'));
    for (int n = 1; n <= kMaxAsideNames; ++n) {
        const std::string aside = stem + "." + std::to_string(n) + ".aside";
        bool exists = false;
        if (!Exists(state, RecordPath(aside), exists)) return false;
        if (exists) continue;
        FM::FSSpec spec;
        return MakeFSSpecFromPath(state, RecordPath(name), spec) == FM::noErr &&
               FM::RenameItem(spec, aside) == FM::noErr;
    }
    return false;
}

// Whether every sector of the region (sectors counted from the file's
// start) holds the old or the new bytes.
bool IsTearOf(const std::vector<uint8_t>& onCard, const TableRedoRecord& record) {
    const size_t n = onCard.size();
    for (size_t start = 0; start < n;) {
        const size_t end =
            std::min(n, ((start + kTakeEventHeaderSize) / kSectorBytes + 1) * kSectorBytes - kTakeEventHeaderSize);
        auto same = [&](const std::vector<uint8_t>& bytes) {
            return std::equal(onCard.begin() + long(start), onCard.begin() + long(end), bytes.begin() + long(start));
        };
        if (!same(record.oldBytes) && !same(record.newBytes)) return false;
        start = end;
    }
    return true;
}

// The bytes the take data must hold for every take that the table's virtual
// track lists name: the end of each entry's last block. The maximum for a
// table of no known block format, which no take data satisfies.
uint64_t TakeDataBytesNeeded(const CTakeEventTable& table) {
    const uint8_t bits = table.GetBitsPerSample();
    const uint64_t perCluster = GetBlocksPerCluster(bits, table.clusterSize);
    if (perCluster == 0) return std::numeric_limits<uint64_t>::max();
    const uint64_t blockBytes = 2u * bits;
    uint64_t needed = 0;
    for (const TakeListHead& list : table.trackLists) {
        table.ForEachInList(list, [&](uint16_t, const TakeEntry& entry) {
            const uint64_t blocks = uint64_t(entry.offset) + entry.length;
            if (blocks == 0) return;
            const uint64_t last = blocks - 1;
            const uint64_t cluster = uint64_t(uint16_t(entry.take)) + last / perCluster;
            needed = std::max(needed, cluster * table.clusterSize + (last % perCluster + 1) * blockBytes);
        });
    }
    return needed;
}

enum class Size { Known, Unreadable };

Size TakeDataSize(const CTakeEventTable& song, uint64_t& size) {
    CTakeDataFile takeData;
    takeData.BuildPath(song);
    bool exists = false;
    if (!Exists(song.volume, takeData.GetPath(), exists)) return Size::Unreadable;
    size = 0;
    if (!exists) return Size::Known;
    if (!takeData.OpenForRead(song)) return Size::Unreadable;
    size = takeData.GetSizeAtOpen();
    return Size::Known;
}

// What the card holds now, set against the record.
enum class Verdict { Finished, Torn, Redone, Changed, Unreadable };

// The card's file header with the region as it stands now.
Verdict Judge(const CTakeEventTable& song, const TableRedoRecord& record, std::vector<uint8_t>& header) {
    CTakeEventFile file(song.formatCode);
    if (!file.Open(song.volume, song.folder, song.record.songNumber, CForkStream::kIn)) return Verdict::Unreadable;
    CForkStream& in = file.stream.stream;
    if (in.Size() < 0 || uint64_t(in.Size()) != record.fileLength) return Verdict::Changed;
    header.assign(kTakeEventHeaderSize, 0);
    in.SeekRead(0, 0);
    if (in.Good()) in.Read(header.data(), int64_t(header.size()));
    std::vector<uint8_t> onCard;
    if (!in.Good() || !file.ReadListsAndEntries(record.newBytes.size(), onCard)) return Verdict::Unreadable;
    if (onCard == record.newBytes || onCard == record.oldBytes) return Verdict::Finished;
    return IsTearOf(onCard, record) ? Verdict::Torn : Verdict::Changed;
}

// Writes the record's new bytes over a torn table, forced to the card.
// Changed when they do not make a table that the song's take data holds.
Verdict Redo(const CTakeEventTable& song, const TableRedoRecord& record, const std::vector<uint8_t>& header) {
    std::vector<uint8_t> fileBytes(header.size() + record.newBytes.size());
    Writer{fileBytes.data()}.PutBytes(header.data(), header.size());
    Writer{fileBytes.data() + header.size()}.PutBytes(record.newBytes.data(), record.newBytes.size());
    CTakeEventTable redone(song.volume, song.folder, song.record, song.formatCode);
    if (!redone.ReadFrom(fileBytes) || redone.FileSize() != fileBytes.size()) return Verdict::Changed;
    uint64_t takeDataSize = 0;
    if (TakeDataSize(song, takeDataSize) != Size::Known) return Verdict::Unreadable;
    if (TakeDataBytesNeeded(redone) > takeDataSize) return Verdict::Changed;

    CTakeEventFile file(song.formatCode);
    if (!file.Open(song.volume, song.folder, song.record.songNumber, CForkStream::kIn | CForkStream::kOut))
        return Verdict::Unreadable;
    if (!file.WriteListsAndEntries(redone, record.newBytes) || !CloseWritten(file.stream)) return Verdict::Unreadable;
    return Verdict::Redone;
}

}  // namespace

bool GetSongIdentity(const CTakeEventTable& song, SongIdentity& out) {
    FM::VolumeInfo info;
    if (FM::GetVolumeInfo(song.volume, info) != FM::noErr) return false;
    out.volumeName = info.name;
    out.songFolder = ":" + song.folder + ":" + MakeSongFolderName(kSongFolderPattern, song.record.songNumber);
    return out.volumeName.size() <= kMaxIdentityBytes && out.songFolder.size() <= kMaxIdentityBytes;
}

std::vector<uint8_t> EncodeRedoRecord(const TableRedoRecord& record) {
    const SongIdentity& song = record.song;
    std::vector<uint8_t> out(kFixedRecordBytes + song.volumeName.size() + song.songFolder.size() +
                             record.oldBytes.size() + record.newBytes.size());
    Writer w{out.data()};
    w.PutBytes(kMagic, sizeof kMagic);
    w.Put(song.volumeName.size(), 2);
    w.PutBytes(song.volumeName.data(), song.volumeName.size());
    w.Put(song.songFolder.size(), 2);
    w.PutBytes(song.songFolder.data(), song.songFolder.size());
    w.Put(record.fileLength, 8);
    w.Put(record.newBytes.size(), 4);
    w.PutBytes(record.oldBytes.data(), record.oldBytes.size());
    w.PutBytes(record.newBytes.data(), record.newBytes.size());
    w.Put(Hash(out.data(), out.size() - 8), 8);
    return out;
}

bool DecodeRedoRecord(const std::vector<uint8_t>& bytes, TableRedoRecord& out) {
    if (bytes.size() < kFixedRecordBytes || bytes.size() > kMaxRecordBytes) return false;
    const size_t body = bytes.size() - 8;
    Reader checksum{bytes.data() + body, bytes.data() + bytes.size()};
    uint64_t stored = 0;
    if (!checksum.Get(stored, 8) || stored != Hash(bytes.data(), body)) return false;

    Reader in{bytes.data(), bytes.data() + body};
    if (std::memcmp(in.at, kMagic, sizeof kMagic) != 0) return false;
    in.at += sizeof kMagic;
    TableRedoRecord record;
    uint64_t regionBytes = 0;
    if (!in.GetCounted(record.song.volumeName, 2, kMaxIdentityBytes) ||
        !in.GetCounted(record.song.songFolder, 2, kMaxIdentityBytes) || !in.Get(record.fileLength, 8) ||
        !in.Get(regionBytes, 4) || regionBytes > kMaxRegionBytes || !in.GetBytes(record.oldBytes, regionBytes) ||
        !in.GetBytes(record.newBytes, regionBytes) || in.Left() != 0)
        return false;
    // The region lies inside the file, behind its header.
    if (record.fileLength < kTakeEventHeaderSize + regionBytes) return false;
    out = std::move(record);
    return true;
}

std::string RedoRecordName(const SongIdentity& song) {
    std::vector<uint8_t> key(song.volumeName.begin(), song.volumeName.end());
    key.push_back(0);
    key.insert(key.end(), song.songFolder.begin(), song.songFolder.end());
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Hash(key.data(), key.size())));
    return std::string("table-") + hex + ".redo";
}

CTableSaveRecord::~CTableSaveRecord() {
    if (mWritten && !mTableWriteBegun) Remove();
}

bool CTableSaveRecord::Write(const CTakeEventTable& table, const std::vector<uint8_t>& newBytes) {
    if (mWritten) return false;
    TableRedoRecord record;
    if (!GetSongIdentity(table, record.song)) return false;
    // A record that stays must not be replaced: it may be all that can mend
    // the card's table.
    if (RedoTableSave(table) == RedoResult::Kept) return false;
    {
        CTakeEventFile file(table.formatCode);
        if (!file.Open(table.volume, table.folder, table.record.songNumber, CForkStream::kIn)) return false;
        record.fileLength = uint64_t(std::max<int64_t>(file.stream.stream.Size(), 0));
        // A file of another layout is refused by the save itself: no record
        // for it.
        if (!file.HoldsLayoutOf(table) || newBytes.size() != table.FileSize() - kTakeEventHeaderSize ||
            !file.ReadListsAndEntries(newBytes.size(), record.oldBytes))
            return false;
    }
    record.newBytes = newBytes;

    FM::VolumeRef state = 0;
    if (FM::FindStateFolder(kStateFolderName, true, state) != FM::noErr) return false;
    const std::string name = RedoRecordName(record.song);
    const std::vector<uint8_t> bytes = EncodeRedoRecord(record);
    CByteOrderStream out(CByteOrderStream::kLittleEndian);
    bool written = out.stream.Open(state, RecordPath(name), kWriteMode, 0, 0) == CForkStream::kOpened;
    if (written) out.stream.WriteWhole(bytes.data(), int64_t(bytes.size()));
    written = written && CloseWritten(out);
    written = written && FM::SyncFolder(state, FM::kRootFolderID) == FM::noErr;
    if (!written) {
        out.stream.Close();
        RemoveRecord(state, name);
        return false;
    }
    mSong = record.song;
    mWritten = true;
    return true;
}

void CTableSaveRecord::Remove() {
    if (!mWritten) return;
    mWritten = false;
    // A record left behind is found with the new table and removed then.
    FM::VolumeRef state = 0;
    if (FM::FindStateFolder(kStateFolderName, false, state) == FM::noErr) RemoveRecord(state, RedoRecordName(mSong));
}

bool HasSaveRecord(const CTakeEventTable& song, const std::vector<uint8_t>& newBytes) {
    FM::VolumeRef state = 0;
    std::string name;
    TableRedoRecord record;
    return ReadRecordOf(song, state, name, record) == Found::Good && record.newBytes == newBytes;
}

bool RemoveSaveRecord(const CTakeEventTable& song, const std::vector<uint8_t>& newBytes) {
    FM::VolumeRef state = 0;
    std::string name;
    TableRedoRecord record;
    switch (ReadRecordOf(song, state, name, record)) {
    case Found::None:
    case Found::Bad: return true;
    case Found::Unreadable: return false;
    case Found::Good: break;
    }
    return record.newBytes != newBytes || RemoveRecord(state, name);
}

RedoResult RedoTableSave(const CTakeEventTable& song) {
    FM::VolumeRef state = 0;
    std::string name;
    TableRedoRecord record;
    switch (ReadRecordOf(song, state, name, record)) {
    case Found::None: return RedoResult::None;
    case Found::Unreadable: return RedoResult::Kept;
    // The record was cut short: the table was not touched yet.
    case Found::Bad: return RemoveRecord(state, name) ? RedoResult::Dropped : RedoResult::Kept;
    case Found::Good: break;
    }

    std::vector<uint8_t> header;
    Verdict verdict = Judge(song, record, header);
    if (verdict == Verdict::Torn) verdict = Redo(song, record, header);
    switch (verdict) {
    case Verdict::Finished: return RemoveRecord(state, name) ? RedoResult::Finished : RedoResult::Kept;
    case Verdict::Redone: return RemoveRecord(state, name) ? RedoResult::Redone : RedoResult::Kept;
    case Verdict::Changed: return SetAside(state, name) ? RedoResult::SetAside : RedoResult::Kept;
    case Verdict::Torn:
    case Verdict::Unreadable: break;
    }
    return RedoResult::Kept;
}

}  // namespace QVLib::QV
