#pragma once

// The facade's two transfer drivers, run by the export and import commands
// on the one core: the export of one virtual track, or one linked stereo
// pair, to one file or one file per take in a folder, and the import of one
// wave file into the selected virtual tracks. They name the files, ask
// before an existing entry is replaced, describe each file to the core,
// title the progress dialog, run the core's job and show its failures.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/filemanager/FileManagerTypes.h"
#include "wavefile/WaveFileInfo.h"

class CProgressUI;

// The save dialog's formats, by the format popup's item − 1.
constexpr int32_t kFormatAiff = 0;
constexpr int32_t kFormatWav = 1;
constexpr int32_t kFormatWavPerTake = 2;

// The most files one track or pair is exported to.
constexpr uint32_t kMaxExportFiles = 999;
// The longest prefix of the export file names, in bytes.
constexpr size_t kMaxPrefixBytes = 19;

// AIFF, WAV, or WAV with a broadcast extension and one file per take;
// Unknown for any other index.
QVLib::QV::WaveKind WaveKindOfFormat(int32_t formatIndex);
// "aif" for AIFF, "wav" for the others.
std::string_view ExtensionOfFormat(int32_t formatIndex);

// The prefix of the export file names from the name typed in the save
// dialog: nothing when the name holds '/', ':', NUL or a control character
// (it would name another folder, or break the card's colon paths);
// otherwise its first 19 bytes, never half a UTF-8 character.
std::optional<std::string> MakeExportPrefix(std::string_view typedName);

// The name of file `fileIndex` (0-based) of a track's plan; tracks 0-7 are
// written 1-based: prefix_TT_VV.ext, for a stereo pair prefix_TTPP_VV.ext,
// and for one file per take with _NNN (fileIndex + 1) before the extension.
std::string MakeExportFileName(uint32_t fileIndex, bool stereo, QVLib::QV::WaveKind kind, std::string_view prefix,
                               int32_t track, int32_t partnerTrack, int32_t vtrack, std::string_view extension);

// Exports track × 8 + vtrack, with its partner's index when stereo, into
// the folder of `destination`, whose name becomes each file's name in turn.
// True when every file was written (a cancelled file counts as written);
// false when the user kept an existing entry, when a 1000th file would be
// needed, or when the export failed: what stopped it has been shown.
bool ExportTrack(FM::FSSpec& destination, uint32_t trackIndex, uint32_t partnerIndex, bool stereo, int32_t formatIndex,
                 CProgressUI& progress, std::string_view prefix, int32_t track, int32_t partnerTrack, int32_t vtrack,
                 std::string_view extension);

// Imports the wave file into the core's selection. True when the import
// finished or was cancelled; false after a failure, which has been shown.
bool ImportWaveFile(const FM::FSSpec& source, CProgressUI& progress);
