#pragma once

// The program's state folder as the tests see it: where a take-event table
// save keeps its redo record (card/TableRedoRecord.h), read straight from
// the host. The test main points XDG_STATE_HOME into the build folder;
// test programs run side by side there, so each test looks only at the
// files of its own songs.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/filemanager/FileManagerTypes.h"
#include "support/TempFolder.h"

namespace QVTest {

// $XDG_STATE_HOME/qv-converter, or ~/.local/state/qv-converter.
std::string StateFolderPath();

// The names of the files that belong to a song's record, sorted: the record
// itself ("table-....redo") and the records set aside ("table-....N.aside").
std::vector<std::string> RedoFilesOf(FM::VolumeRef volume, const std::string& dataFolder, uint16_t songNumber);

// The name of the song's record itself, "" when there is none.
std::string RedoRecordOf(FM::VolumeRef volume, const std::string& dataFolder, uint16_t songNumber);

// Removes them.
void RemoveRedoFilesOf(FM::VolumeRef volume, const std::string& dataFolder, uint16_t songNumber);

// A file of the state folder by its name.
Bytes ReadStateFile(const std::string& name);
void WriteStateFile(const std::string& name, const Bytes& bytes);

}  // namespace QVTest
