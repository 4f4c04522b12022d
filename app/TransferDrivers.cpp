/*
 * Runs exports and imports on the shared core in the same steps: check for a song and a selection,
 * describe the file and its segment to the core, attach the progress display, start the job. An
 * export first has the core plan its segments, then makes one file for each in order and stops at
 * the first refusal or failure; nothing here removes the files already written. An import takes
 * its one file whole. The format index decides the wave kind and the extension separately, so both
 * functions must agree on a new format.
 */
#include "app/TransferDrivers.h"

#include <cstdio>
#include <memory>

#include "app/CProgressUI.h"
#include "app/ConverterFacade.h"
#include "card/ErrorMessages.h"
#include "platform/filemanager/FileManager.h"
#include "platform/framework/LString.h"

using QVLib::QV::CConverterCore;
using QVLib::QV::CWaveFileInfo;
using QVLib::QV::WaveKind;

namespace {

constexpr const char* kNoSelectionMessage = "No virtual track is selected.";
constexpr const char* kOverwriteQuestion = " already exists.\rDo you overwrite?";
constexpr const char* kExportingTitle = " exporting...";
constexpr const char* kImportingTitle = "Importing...";
constexpr int16_t kYesItem = 1;

CConverterCore& Core() { return *ThrowIfNil_(gConverterCore.get()); }

// A job needs a song and a selection; without either it is refused with a
// message before anything is touched.
bool CanTransfer() {
    if (!IsSongLoaded()) {
        ShowMessageAlert(kNoSongMessage);
        return false;
    }
    // An export needs a selection as well, although its track is passed to it as an argument.
    if (Core().selection.empty()) {
        ShowMessageAlert(kNoSelectionMessage);
        return false;
    }
    return true;
}

// Bytes below 0x20, DEL, and the C1 controls as UTF-8 (C2 80 to C2 9F).
bool HoldsControlCharacter(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20, so
        // every accented letter would be refused without the cast.
        const uint8_t c = uint8_t(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // C2 85 is refused, while C2 A0, the no-break space, passes. The length is tested before
        // the next byte is read, so a C2 at the very end passes too.
        if (c == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) >= 0x80 && uint8_t(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// Asks before an existing entry of the destination's name is replaced:
// true to go on. Whatever the entry is, a file, a folder or a link, the
// question is asked; a link the user replaces is removed first, so that the
// export writes a file of its own there and never where the link points.
bool MayReplace(const FM::FSSpec& destination) {
    FM::FSSpec existing;
    if (FM::MakeFSSpec(destination.vRefNum, destination.parID, destination.name, existing) != FM::noErr) return true;
    if (AskQuestionAlert(destination.name + kOverwriteQuestion) != kYesItem) return false;
    FM::CatalogEntry entry;
    // Reached only after a yes. Only a link is deleted here; another kind of entry is left to the
    // export. When the link cannot be removed, the export stops, since writing would go through to
    // its target.
    if (FM::GetEntryInfo(existing, entry) == FM::noErr && entry.isLink && FM::DeleteItem(existing) != FM::noErr) {
        ShowErrorMessage(QVLib::QV::kErrWriteWaveFile);
        return false;
    }
    return true;
}

}  // namespace

WaveKind WaveKindOfFormat(int32_t formatIndex) {
    switch (formatIndex) {
    case kFormatAiff: return WaveKind::Aiff;
    case kFormatWav: return WaveKind::Wav;
    case kFormatWavPerTake: return WaveKind::WavBext;
    default: return WaveKind::Unknown;
    }
}

std::string_view ExtensionOfFormat(int32_t formatIndex) { return formatIndex == kFormatAiff ? "aif" : "wav"; }

std::optional<std::string> MakeExportPrefix(std::string_view typedName) {
    // The length 3 is given explicitly because a view made from the literal alone would end before
    // the NUL and leave it out of the search.
    if (typedName.find_first_of(std::string_view("/:\0", 3)) != std::string_view::npos) return std::nullopt;
    if (HoldsControlCharacter(typedName)) return std::nullopt;
    // Eighteen ASCII letters followed by a two-byte character make 20 bytes, so the cut falls at
    // 18 and not at 19. An empty typed name gives an empty prefix, which is different from
    // nothing.
    return std::string(typedName.substr(0, CutAtCharBoundary(typedName, kMaxPrefixBytes)));
}

// Prefix "Song", track 0 with partner 1, virtual track 2 and file 0 give "Song_0102_03_001.wav"
// for one file per take. The same track in mono as a plain WAV gives "Song_01_03.wav".
std::string MakeExportFileName(uint32_t fileIndex, bool stereo, WaveKind kind, std::string_view prefix, int32_t track,
                               int32_t partnerTrack, int32_t vtrack, std::string_view extension) {
    char numbers[48];
    if (stereo)
        std::snprintf(numbers, sizeof numbers, "_%02d%02d_%02d", track + 1, partnerTrack + 1, vtrack + 1);
    else
        std::snprintf(numbers, sizeof numbers, "_%02d_%02d", track + 1, vtrack + 1);
    std::string name(prefix);
    name += numbers;
    if (kind == WaveKind::WavBext) {
        std::snprintf(numbers, sizeof numbers, "_%03u", unsigned(fileIndex + 1));
        name += numbers;
    }
    name += '.';
    name += extension;
    return name;
}

bool ExportTrack(FM::FSSpec& destination, uint32_t trackIndex, uint32_t partnerIndex, bool stereo, int32_t formatIndex,
                 CProgressUI& progress, std::string_view prefix, int32_t track, int32_t partnerTrack, int32_t vtrack,
                 std::string_view extension) {
    if (!CanTransfer()) return false;
    CConverterCore& core = Core();
    // The loop below makes a file for each entry of core.segments, so ranges left from an earlier
    // track must be gone before the plan is made.
    core.segments.clear();
    core.partnerSegments.clear();
    const WaveKind kind = WaveKindOfFormat(formatIndex);
    // An empty plan writes no file.
    core.PlanExportSegments(uint8_t(trackIndex), uint8_t(partnerIndex), stereo, kind);
    for (uint32_t i = 0;; ++i) {
        // The end is tested before the limit, so a plan of exactly 999 segments succeeds. With
        // 1000, the loop stops at i = 999, after 999 files have been written.
        if (i == core.segments.size()) return true;
        if (i == kMaxExportFiles) {
            ShowErrorMessage(QVLib::QV::kErrTooManyTakes);
            return false;
        }
        const QVLib::QV::BlockRange segment = *core.segments[i];
        core.SetSegment(segment);
        const std::string name = MakeExportFileName(i, stereo, kind, prefix, track, partnerTrack, vtrack, extension);
        // Must come before MayReplace and GetFullPath, which both take the file's name from this
        // spec.
        destination.name = name;
        if (!MayReplace(destination)) return false;

        std::string path;
        auto wave = std::make_unique<CWaveFileInfo>(destination.vRefNum, GetFullPath(destination, path), kind);
        wave->startBlock = segment.first;
        core.wave = std::move(wave);
        progress.GetDialog()->SetDescriptorText(name + kExportingTitle);
        // The core borrows the caller's object by its address, so progress has to live until the
        // job is over.
        core.progress = &progress;
        if (!core.ExportSegment(uint8_t(trackIndex), uint8_t(partnerIndex), stereo)) {
            ShowLastError();
            return false;
        }
    }
}

bool ImportWaveFile(const FM::FSSpec& source, CProgressUI& progress) {
    if (!CanTransfer()) return false;
    CConverterCore& core = Core();
    std::string path;
    if (!core.OpenWaveFile(source.vRefNum, GetFullPath(source, path))) {
        ShowLastError();
        return false;
    }
    // Follows OpenWaveFile because the segment covers the wave that is open in the core, and
    // precedes ImportWave, which works on it.
    core.SetWholeWaveSegment();
    progress.GetDialog()->SetDescriptorText(kImportingTitle);
    core.progress = &progress;
    if (!core.ImportWave()) {
        ShowLastError();
        return false;
    }
    return true;
}
