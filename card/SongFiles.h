#pragma once

// The files of one song on the card: where they lie, the song-information
// file's layout and the model table that decides it, and the file objects
// through which the song's song-information and take-event files are opened.
//
// Card layout: the data folder ("Mesval:Qv0" from the volume root) holds
// one folder per song, "SONG" + the song number in four digits + ".QV0";
// a song folder holds "SONGINFO.QV0" (model index 0) or "SONGINF2.QV0"
// (model indices 1 to 6), optionally "SONGPRM.QV1", "TAKE_EVT.QV0" and
// "TAKE_DAT.QV0". A card file's path is ":" + data folder + ":" + song
// folder + ":" + file name.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "card/CardFormat.h"
#include "card/SongList.h"
#include "card/TakeEventTable.h"
#include "fileaccess/ByteOrderStream.h"
#include "platform/filemanager/FileManager.h"

namespace QVLib::QV {

// The model table: a song's model index is the first row whose text the
// stored model name begins with; row 7 (one blank) stands for "none".
inline constexpr int kModelRows = 8;
inline constexpr uint8_t kUnknownModel = 7;
extern const std::array<const char*, kModelRows> gModelNames;

// Model names that replace the stored one when a row-2 song turns out to be
// of a later model (15 characters each), and the signature that marks one.
inline constexpr char kPocketQVModelName[] = "POCKETQV       ";
inline constexpr char kQV440ModelName[] = "QV-440         ";
inline constexpr char kSongInfo2Signature[] = "SONGINFO2";

// The song-information file's fields (byte offsets).
namespace SongInfoLayout {
inline constexpr int64_t kSignature = 16;  // 9 bytes
inline constexpr int64_t kModelName = 32;  // 16 bytes
inline constexpr int64_t kSongName = 48;   // 32 bytes
inline constexpr int64_t kRateCode0 = 80;  // model index 0; mode code at 81
inline constexpr int64_t kRateCode = 96;   // model indices 1 to 6; mode code at 97
inline constexpr int64_t kFlagByte0 = 113;
inline constexpr int64_t kFlagByte = 120;
}  // namespace SongInfoLayout

// The song folder's name for a song number: the four characters after
// "SONG" in `pattern` become the number in at least four digits. Empty for
// an empty pattern.
std::string MakeSongFolderName(const std::string& pattern, uint16_t songNumber);

// Prefix and suffix of song folder names for a card format.
class CSongFolderName {
public:
    explicit CSongFolderName(uint32_t formatCode);

    std::string prefix;  // "SONG" for format 0
    std::string suffix;  // ".QV0" for format 0
};

// A song's song-information file, opened for one use and closed when the
// object goes.
class CSongInfoFile {
public:
    CSongInfoFile(uint32_t formatCode, int32_t modelIndex);
    CSongInfoFile(const CSongInfoFile&) = delete;
    CSongInfoFile& operator=(const CSongInfoFile&) = delete;

    // Opens the song's file in the data folder with openMode plus binary
    // (in to read, in|out to write). False when the song folder or the file
    // is missing and the mode has no out, when the file cannot be opened in
    // that mode, and always for a model without a song-information file.
    bool Open(FM::VolumeRef volume, const std::string& dataFolder, uint16_t songNumber, uint32_t openMode);

    // Clears the flag byte of the table's song (ClearSongInfoFlagByte) in
    // the buffer; it reaches the card when the object goes.
    bool ClearFlagByte(const CTakeEventTable& table);

    FM::VolumeRef volume = 0;
    std::string path;
    std::string folderPattern;
    std::string name;
    CByteOrderStream stream{CByteOrderStream::kBigEndian};
};

// A song's take-event file (little-endian), opened for one use and closed
// when the object goes.
class CTakeEventFile {
public:
    explicit CTakeEventFile(uint32_t formatCode);
    CTakeEventFile(const CTakeEventFile&) = delete;
    CTakeEventFile& operator=(const CTakeEventFile&) = delete;

    bool Open(FM::VolumeRef volume, const std::string& dataFolder, uint16_t songNumber, uint32_t openMode);

    // Read the whole table from the open file, or write its lists and
    // entries back in place (card/TakeEventTableFile.cpp).
    bool ReadTable(CTakeEventTable& table);
    bool WriteTable(const CTakeEventTable& table);

    // The region that WriteTable rewrites, `count` bytes from offset 64; and
    // its one write of those bytes onto a file laid out for `table`, refused
    // unless they are as many as the table's lists and entries.
    bool ReadListsAndEntries(size_t count, std::vector<uint8_t>& out);
    // Whether the open file has the table's counts and room for its lists
    // and entries: the only layout they may be written onto.
    bool HoldsLayoutOf(const CTakeEventTable& table);
    bool WriteListsAndEntries(const CTakeEventTable& table, const std::vector<uint8_t>& bytes);

    FM::VolumeRef volume = 0;
    std::string path;
    std::string folderPattern;
    std::string name;
    CByteOrderStream stream{CByteOrderStream::kLittleEndian};
};

// Forces a stream written through to the card, closes it and tells whether
// every byte reached the file.
bool CloseWritten(CByteOrderStream& stream);

// Fills every field of `record` but songNumber from an open
// song-information file. hasParameterFile tells whether the song's folder
// holds "SONGPRM.QV1". A song of no known model gets the invalid codes and
// no tracks. False when the file is too short for a field it needs.
bool ReadSongInfo(SongInfo& record, CByteOrderStream& stream, bool hasParameterFile);

// Writes the zero flag byte that an import leaves in the song-information
// file (byte 113 for model index 0, 120 for 1 to 6). A song of no known
// model has no flag byte: nothing is written and the result is false.
bool ClearSongInfoFlagByte(const SongInfo& record, CByteOrderStream& stream);

// A 20-byte record: three 16-bit numbers, 12 bytes as they stand and two
// single bytes.
struct EntryRecord {
    std::array<uint16_t, 3> numbers{};
    std::array<uint8_t, 12> bytes{};
    uint8_t byte18 = 0;
    uint8_t byte19 = 0;
};
bool ReadEntryRecord(EntryRecord& record, CByteOrderStream& stream);
bool WriteEntryRecord(const EntryRecord& record, CByteOrderStream& stream);

}  // namespace QVLib::QV
