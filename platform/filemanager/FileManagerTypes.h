#pragma once

// The File Manager's types, result codes and four-character codes: the one
// definition of each, which the file layer, the card library and the
// window framework all use (see FileManager.h for the operations).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace FM {

using OSErr = int16_t;
using VolumeRef = int16_t;
using ForkRef = int16_t;
using FolderID = int32_t;
using FourCC = uint32_t;

// A length-prefixed string: one length byte, then at most 255 bytes.
using Str255 = unsigned char[256];

// Result codes.
constexpr OSErr noErr = 0;
constexpr OSErr dskFulErr = -34;        // volume full (or its declared capacity reached)
constexpr OSErr nsvErr = -35;           // no such volume, or it is no longer mounted
constexpr OSErr ioErr = -36;            // I/O error; the fork stream's short write
constexpr OSErr bdNamErr = -37;         // bad name or path
constexpr OSErr eofErr = -39;           // end of file reached before the count
constexpr OSErr posErr = -40;           // negative offset
constexpr OSErr fnfErr = -43;           // the leaf is missing (its folder exists)
constexpr OSErr wPrErr = -44;           // volume write-protected (read-only mount or declared so)
constexpr OSErr fLckdErr = -45;         // file locked: it has no write permission bit
constexpr OSErr vLckdErr = -46;         // volume locked by software (Linux has no such lock)
constexpr OSErr fBsyErr = -47;          // busy: a file on the volume is open, or folder not empty
constexpr OSErr dupFNErr = -48;         // an item of that name exists
constexpr OSErr paramErr = -50;         // bad argument
constexpr OSErr rfNumErr = -51;         // no open fork with that reference
constexpr OSErr permErr = -54;          // permission denied by the host
constexpr OSErr wrPermErr = -61;        // fork not opened for writing
constexpr OSErr dirNFErr = -120;        // a folder on the way is missing
constexpr OSErr notAFileErr = -1302;    // a folder, FIFO, device... where a regular file is needed
constexpr OSErr catChangedErr = -1304;  // the catalog changed since a search's saved position

constexpr FolderID kRootParentID = 1;
constexpr FolderID kRootFolderID = 2;

constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxPathBytes = 255;

// Permissions of OpenFork.
constexpr int kReadPermission = 1;
constexpr int kReadWritePermission = 3;

// A file specification: volume, parent folder and the item's name (the
// File Manager's form, '/' standing for the host's ':').
struct FSSpec {
    VolumeRef vRefNum = 0;
    FolderID parID = 0;
    std::string name;
    bool operator==(const FSSpec&) const = default;
};

// Finder information: 16 bytes kept with every file and folder, where the
// type and creator are kept (a file's type is bytes 0-3, its creator 4-7,
// the Finder flags of files and folders bytes 8-9, big-endian). Kept in an
// extended attribute; where the host filesystem has none, for the run only.
using FinderInfo = std::array<uint8_t, 16>;

// Makes a four-character code from a 4-byte literal: FourCharCode("BINA").
constexpr FourCC FourCharCode(const char (&s)[5]) {
    return (FourCC(uint8_t(s[0])) << 24) | (FourCC(uint8_t(s[1])) << 16) | (FourCC(uint8_t(s[2])) << 8) |
           FourCC(uint8_t(s[3]));
}

}  // namespace FM
