/*
 * Builds card folders on a test volume's host folder. Constructing a TestCard creates the data
 * folder, and AddSong then puts song folders below it, with contents from SongInfoBytes. Default
 * names pass through Cased, so one option sets the case of the card; folder and file names given
 * in a SongFolderSpec are used as they stand.
 */
#include "SongCardWriter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace QVTest {

namespace {

// Puts text into a field of fixed size, padding with blanks.
void PutText(Bytes& bytes, size_t offset, size_t size, const std::string& text) {
    // Text longer than the field is cut, and no terminator is written.
    for (size_t i = 0; i < size; ++i) bytes[offset + i] = i < text.size() ? uint8_t(text[i]) : uint8_t(' ');
}

}  // namespace

const char* ModelText(int modelRow) {
    static const char* const kTexts[] = {"QV-110", "QV-220", "QV-330", "QV-440", "QV-550", "POCKETQV", "QV-66", "XR-9"};
    // Rows out of range take the nearest end: -1 gives the first text, 9 the last.
    return kTexts[std::clamp(modelRow, 0, 7)];
}

Bytes SongInfoBytes(const SongInfoSpec& spec) {
    // At least 128 bytes are built whatever the length asked for, so the fixed offsets below, up
    // to 120, stay inside the buffer.
    Bytes bytes(std::max(spec.length, kSongInfoBytes));
    // A pattern outside the code range 0 to 4 in every byte the converter
    // leaves alone, so a read at the wrong offset shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(0x80 | ((i * 37 + 11) & 0x7F));
    std::memcpy(bytes.data(), "QV SONG INFO\0\0\0\0", 16);
    std::memcpy(bytes.data() + 16, spec.signature2 ? "SONGINFO2" : "SONGINFO1", 9);
    PutText(bytes, 32, 16, spec.modelName.empty() ? ModelText(spec.modelRow) : spec.modelName);
    PutText(bytes, 48, 32, spec.songName);
    // Row 0 keeps its codes right behind the song name, which ends at byte 79; the other rows keep
    // them 16 bytes further on.
    if (spec.modelRow == 0) {
        bytes[80] = spec.rateCode;
        bytes[81] = spec.modeCode;
        bytes[113] = 1;
    } else {
        bytes[96] = spec.rateCode;
        bytes[97] = spec.modeCode;
        bytes[120] = 1;
    }
    // A length of 98 keeps the codes at 96 and 97 but loses the flag at 120; a length above 128
    // leaves pattern bytes in the tail.
    bytes.resize(spec.length);
    return bytes;
}

std::string SongInfoFileNameFor(int modelRow) { return modelRow == 0 ? "SONGINFO.QV0" : "SONGINF2.QV0"; }

// Cased reads mOptions, so that member must stay declared before mDataFolder. The volume is held
// by reference and must outlive the card.
TestCard::TestCard(const TestVolume& volume, const Options& options)
    : mVolume(volume), mOptions(options), mDataFolder(Cased(kCardHostFolder)) {
    Folder().MakeFolder(mDataFolder);
    if (options.diskInformation) Folder().WriteFile(mDataFolder + "/" + Cased(kDiskInfo2), DiskInfoBytes());
}

std::string TestCard::Cased(std::string name) const {
    // The unsigned char parameter matters: tolower is undefined for negative char values.
    if (mOptions.lowerCase)
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

std::string TestCard::SongFolderName(uint16_t number) const {
    char name[16];
    // Four digits are a minimum: 65535 gives "SONG65535.QV0", which still fits the buffer.
    std::snprintf(name, sizeof name, "SONG%04u.QV0", unsigned(number));
    return Cased(name);
}

std::string TestCard::AddSong(uint16_t number, int modelRow, uint8_t rateCode, uint8_t modeCode) {
    SongInfoSpec info;
    info.modelRow = modelRow;
    info.rateCode = rateCode;
    info.modeCode = modeCode;
    return AddSong(number, info);
}

std::string TestCard::AddSong(uint16_t number, const SongInfoSpec& info, const SongFolderSpec& folder) {
    const std::string path =
        mDataFolder + "/" + (folder.folderName.empty() ? SongFolderName(number) : folder.folderName);
    Folder().MakeFolder(path);
    const std::string infoName =
        folder.infoFileName.empty() ? Cased(SongInfoFileNameFor(info.modelRow)) : folder.infoFileName;
    Folder().WriteFile(path + "/" + infoName, SongInfoBytes(info));
    if (folder.parameterFile) Folder().WriteFile(path + "/" + Cased("SONGPRM.QV1"), Bytes(64, 0));
    return path;
}

}  // namespace QVTest
