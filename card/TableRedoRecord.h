#pragma once

// The redo record of a take-event table save.
//
// The save rewrites the song's lists and entries (from byte 64 to the end of
// the entries) in place, in one write. A card keeps only single 512-byte
// sectors whole when it is pulled or its power goes, and a table spans
// several: a save cut short there can leave a table that is neither the old
// one nor the new one, and the song would no longer open although all its
// takes are still on the card. So before the write the save puts a record
// of it on the computer, in the program's state folder (nothing foreign is
// ever left on the card for the recorder to find): which card and song it
// is for, the take-event file's length, the old and the new bytes of the
// region, and a checksum, forced to disk with the folder. Once the table is
// forced to the card, the record is removed.
//
// Opening the song looks for its record first and finishes the save (see
// RedoTableSave). The take data needs no record: the new takes were forced
// to the card before the table was touched.
//
// The record's name comes from a hash of the card and song, never from their
// names, so card data cannot lead it out of the state folder; the identity
// is stored inside and compared on reading, and every length read back is
// checked before it is used.

#include <cstdint>
#include <string>
#include <vector>

namespace QVLib::QV {

class CTakeEventTable;

// The name of the program's folder in the user's state folder.
inline constexpr char kStateFolderName[] = "qv-converter";

// The card and song a record is for: the card volume's name and the song
// folder's path on it (":Mesval:Qv0:SONG0001.QV0").
struct SongIdentity {
    std::string volumeName;
    std::string songFolder;
    bool operator==(const SongIdentity&) const = default;
};

// False when the song's volume is no longer there.
bool GetSongIdentity(const CTakeEventTable& song, SongIdentity& out);

struct TableRedoRecord {
    SongIdentity song;
    uint64_t fileLength = 0;        // the take-event file's length
    std::vector<uint8_t> oldBytes;  // the region from byte 64 before the save
    std::vector<uint8_t> newBytes;  // the same region as the save writes it
};

// The record as its file holds it, little-endian, its checksum last.
std::vector<uint8_t> EncodeRedoRecord(const TableRedoRecord& record);
// False for anything but one whole record of this program with a good
// checksum; every length is checked against the bytes there are.
bool DecodeRedoRecord(const std::vector<uint8_t>& bytes, TableRedoRecord& out);

// The record's file name in the state folder: "table-" and 16 hex digits of
// a hash of the identity, ".redo".
std::string RedoRecordName(const SongIdentity& song);

// The save's side: the record written before the table's in-place write
// and removed after it. The destructor removes a written record unless the
// table write has begun: one that failed may have torn the table, and the
// record is what mends it.
class CTableSaveRecord {
public:
    CTableSaveRecord() = default;
    ~CTableSaveRecord();
    CTableSaveRecord(const CTableSaveRecord&) = delete;
    CTableSaveRecord& operator=(const CTableSaveRecord&) = delete;

    // Finishes any earlier record of the song first, then reads the card's
    // region and writes the record of writing newBytes over it, forced to
    // disk with its folder. False, with no record left, when that fails or
    // an earlier record stays: the save must not touch the card then.
    bool Write(const CTakeEventTable& table, const std::vector<uint8_t>& newBytes);

    // Called just before the table write: from here on a failure keeps the
    // record.
    void TableWriteBegins() { mTableWriteBegun = true; }

    // Removes the record once the table is on the card. A record that stays
    // is harmless: the next opening finds the new table and removes it.
    void Remove();

private:
    SongIdentity mSong;
    bool mWritten = false;
    bool mTableWriteBegun = false;
};

// The import's failure path, after a save of newBytes failed: whether the
// song's record is that save's own, which a failed table write leaves. It
// covers writing the old table back, and is removed once the old table is
// on the card again: never set aside, since the card changed through this
// very save.
bool HasSaveRecord(const CTakeEventTable& song, const std::vector<uint8_t>& newBytes);
// Removes the song's record when it is the one of a save of newBytes;
// false when such a record stays.
bool RemoveSaveRecord(const CTakeEventTable& song, const std::vector<uint8_t>& newBytes);

enum class RedoResult {
    None,      // no record of this song
    Dropped,   // its checksum failed: removed (the save had not touched the table)
    Finished,  // the table was the old or the new one: removed
    Redone,    // a torn table of exactly this save: the new bytes written, removed
    SetAside,  // the card changed since: renamed, not applied
    Kept,      // the card or the record cannot be read or written now: left for the next time
};

// Looks for a record of the song (a table not loaded yet serves) and
// finishes its save: with a valid record, a table that equals the new or the
// old bytes ends it; one whose every 512-byte sector of the region equals the
// same sector of the old or the new bytes, in a file of the recorded length,
// is a tear of this save and gets the new bytes, provided the take data is
// as long as the new table needs; anything else means the card changed
// since, and the record is set aside.
RedoResult RedoTableSave(const CTakeEventTable& song);

}  // namespace QVLib::QV
