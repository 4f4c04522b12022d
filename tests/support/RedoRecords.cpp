/*
 * Reaches a song's redo files directly in the state folder. Their common name stem comes from the
 * program's own identity and naming functions, and listing, lookup and removal all select by that
 * stem. Reading and writing take a bare file name and report failures instead of returning them.
 */
#include "support/RedoRecords.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "card/TableRedoRecord.h"
#include "card/TakeEventTable.h"
#include "support/Failure.h"

using namespace QVLib::QV;

namespace QVTest {

namespace {

// "table-" and the hash of the song's identity.
std::string StemOf(FM::VolumeRef volume, const std::string& dataFolder, uint16_t songNumber) {
    SongInfo record;
    record.songNumber = songNumber;
    SongIdentity identity;
    if (!GetSongIdentity(CTakeEventTable(volume, dataFolder, record, 0), identity)) {
        ReportFailure("no identity for the song: its volume is gone");
        // The caller then searches for names starting with "?.", so record files, which start with
        // "table-", do not match.
        return "?";
    }
    const std::string name = RedoRecordName(identity);
    // Cuts only the last extension, so the stem also fits the names of records set aside.
    return name.substr(0, name.rfind('.'));
}

}  // namespace

std::string StateFolderPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_STATE_HOME is ignored, just like an unset one.
    const std::string base =
        state && state[0] == '/' ? std::string(state) : std::string(home ? home : "") + "/.local/state";
    return base + "/" + kStateFolderName;
}

std::vector<std::string> RedoFilesOf(FM::VolumeRef volume, const std::string& dataFolder, uint16_t songNumber) {
    // The dot ends the stem, so a longer stem that begins with the same characters does not match.
    const std::string stem = StemOf(volume, dataFolder, songNumber) + ".";
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a state folder that does not exist gives an empty list instead of an
    // exception.
    for (const auto& item : std::filesystem::directory_iterator(StateFolderPath(), error)) {
        const std::string name = item.path().filename().string();
        if (name.compare(0, stem.size(), stem) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string RedoRecordOf(FM::VolumeRef volume, const std::string& dataFolder, uint16_t songNumber) {
    for (const std::string& name : RedoFilesOf(volume, dataFolder, songNumber))
        if (name.ends_with(".redo")) return name;
    return {};
}

void RemoveRedoFilesOf(FM::VolumeRef volume, const std::string& dataFolder, uint16_t songNumber) {
    // The names are collected before the first removal, so the folder is not changed while it is
    // being iterated.
    for (const std::string& name : RedoFilesOf(volume, dataFolder, songNumber))
        std::filesystem::remove(StateFolderPath() + "/" + name);
}

Bytes ReadStateFile(const std::string& name) {
    std::ifstream in(StateFolderPath() + "/" + name, std::ios::binary);
    if (!in) ReportFailure("cannot read " + name + " in the state folder");
    // After a failed open this yields empty bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteStateFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(StateFolderPath() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) ReportFailure("cannot write " + name + " in the state folder");
}

}  // namespace QVTest
