/*
 * Keeps the one core in a global and turns the requests of the window and the dialogs into calls
 * on it. Opening a volume gives the core its song list, a place in that list picks the open song,
 * and the track use of that song is copied into the flag table read by the track query. So a
 * volume must be opened before a song, and a song before the model, the track count or a convert
 * size can be asked for. Core failures are kept as a code in the core, which the alert functions
 * turn into text. The path, byte-count and free-space helpers work without a core.
 */
#include "app/ConverterFacade.h"

#include <cstdio>
#include <iterator>

#include "card/ErrorMessages.h"
#include "fileaccess/PathUtils.h"
#include "platform/framework/LException.h"
#include "platform/framework/UModalAlerts.h"

using QVLib::QV::CConverterCore;

std::unique_ptr<CConverterCore> gConverterCore;
uint8_t gTrackDataFlags[64] = {};
const char* const gCardDataFolder = "Mesval:Qv0";

namespace {

// The longest song name a menu item shows.
constexpr size_t kMenuNameBytes = 12;

CConverterCore& Core() { return *ThrowIfNil_(gConverterCore.get()); }

// Parameter text 0 is the message, 1 to 3 are empty; 255 bytes at most.
int16_t RunAlert(ResIDT alertID, std::string_view text) {
    ParamText(LStr255(text), nullptr, nullptr, nullptr);
    return UModalAlerts::CautionAlert(alertID);
}

}  // namespace

void CreateConverterCore() {
    if (!gConverterCore) gConverterCore = std::make_unique<CConverterCore>();
}

void DisposeConverterCore() { gConverterCore.reset(); }

bool OpenCardVolume(FM::VolumeRef volume, bool report) {
    CConverterCore& core = Core();
    // ShowErrorMessage is silent for 0, so an opening that fails without setting a code shows
    // nothing instead of the error of an earlier operation.
    core.lastError = 0;
    core.volume = volume;
    core.folder = gCardDataFolder;
    core.songList.reset();
    core.song.reset();
    if (core.OpenCard()) return true;
    if (report) ShowLastError();
    return false;
}

void ForgetCard() {
    CConverterCore& core = Core();
    core.songList.reset();
    core.song.reset();
}

MenuHandle BuildSongMenu(MenuHandle menu) {
    while (CountMenuItems(menu) > 0) DeleteMenuItem(menu, 1);
    // The menu is already empty here, so without a song list the caller gets back a menu with no
    // items.
    const CConverterCore& core = Core();
    if (!core.songList) return menu;
    for (const auto& [number, info] : *core.songList) {
        char digits[16];
        // Song 7 gives "0007: ", and numbers above 9999 simply grow wider. Ten digits, the colon,
        // the space and the closing zero come to 13 bytes, which fit in the 16.
        std::snprintf(digits, sizeof digits, "%04u: ", unsigned(number));
        // The view spans 12 bytes even when the name ends sooner, so the name field must be at
        // least that long. The next line cuts at the first zero byte; when there is none, find
        // returns npos and all 12 stay.
        std::string_view name(info.name.data(), kMenuNameBytes);
        name = name.substr(0, name.find('\0'));
        // A placeholder first, so that the item shows the text exactly.
        AppendMenu(menu, LStr255(" "));
        SetMenuItemText(menu, CountMenuItems(menu), LStr255(std::string(digits) + std::string(name)));
    }
    return menu;
}

bool SelectSong(int32_t position, bool report) {
    CConverterCore& core = Core();
    // The test for a position above 0 comes before the cast to size_t: without it, -1 would turn
    // into a huge number and be refused instead of meaning the first song. With three songs, 2 is
    // the last place accepted.
    if (!core.songList || core.songList->empty() || (position > 0 && size_t(position) >= core.songList->size())) {
        if (report) ShowMessageAlert(kNoSongMessage);
        return false;
    }
    auto chosen = core.songList->begin();
    // A place is not a song number: with songs 3 and 7 listed, position 1 steps once from the
    // beginning and opens song 7.
    if (position > 0) std::advance(chosen, position);
    if (!core.OpenSong(chosen->first)) {
        if (report) ShowLastError();
        return false;
    }
    // Done only after OpenSong has succeeded, because the flags are read from the song it opened.
    // Index 10, for example, is track 1, virtual track 2, both counted from 0.
    for (unsigned i = 0; i < 64; ++i) gTrackDataFlags[i] = core.song->IsTrackUsed(i) ? 1 : 0;
    return true;
}

bool IsSongLoaded() {
    const CConverterCore& core = Core();
    return core.songList && core.song;
}

// IsSongLoaded raises when there is no core, so the global is used directly only once it is known
// to be set. GetTrackCount and GetModelAndDataType rely on the same order.
int32_t GetModelIndex() { return IsSongLoaded() ? gConverterCore->song->record.modelIndex : 7; }

int32_t GetTrackCount() { return IsSongLoaded() ? gConverterCore->song->trackCount : 0; }

std::string_view DataTypeName(uint8_t bitsPerSample) {
    switch (bitsPerSample) {
    case 16: return "P16";
    case 8: return "P08";
    case 6: return "P06";
    case 5: return "P05";
    case 4: return "P04";
    default: return {};
    }
}

void GetModelAndDataType(LStr255& model, LStr255& dataType) {
    model = "";
    dataType = "";
    if (!IsSongLoaded()) return;
    const auto& song = *gConverterCore->song;
    // A name that fills its whole field has no zero byte. The view is therefore bounded by the
    // field's size, and find then returns npos, which keeps the name whole.
    std::string_view name(song.record.modelName.data(), song.record.modelName.size());
    model = name.substr(0, name.find('\0'));
    dataType = DataTypeName(song.GetBitsPerSample());
}

bool TrackHasData(int32_t index) { return index >= 0 && index < 64 && gTrackDataFlags[index] != 0; }

void SetSelectedTracks(const std::vector<int32_t>& tracks) {
    CConverterCore& core = Core();
    // The cast keeps only the low eight bits, so the indices must already lie in 0-63.
    core.selection.clear();
    for (int32_t t : tracks) core.selection.push_back(uint8_t(t));
}

const std::string& GetFullPath(const FM::FSSpec& spec, std::string& path) {
    path = spec.name;
    // The folders from the item's parent up to the root, each named by its
    // own specification; the root's name is the volume's.
    FM::FolderID folder = spec.parID;
    // The path grows from its end: for a.wav in folder Takes of volume Card it is "a.wav", then
    // "Takes:a.wav", then "Card:Takes:a.wav". The root is tested only after its name has been
    // added, so the volume name is included. On an error the part built so far is cleared, since
    // it would look like a complete path.
    while (true) {
        FM::FSSpec named;
        if (FM::MakeFSSpec(spec.vRefNum, folder, "", named) != FM::noErr) {
            path.clear();
            return path;
        }
        path = named.name + ":" + path;
        if (folder == FM::kRootFolderID) return path;
        folder = named.parID;
    }
}

uint64_t GetVolumeFreeBytes(FM::VolumeRef volume) { return FindVolumeFreeBytes(volume).value_or(0); }

std::optional<uint64_t> FindVolumeFreeBytes(FM::VolumeRef volume) {
    uint64_t freeBytes = 0;
    if (!QVLib::GetFreeBytes(volume, freeBytes)) return std::nullopt;
    return freeBytes;
}

LStr255& FormatByteCount(uint64_t value, LStr255& text) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits still to come, this one included, are a
        // multiple of three, but not at the front. 1234567 gets one at i = 1 (six left) and at i =
        // 4 (three left), giving 1,234,567; 123 gets none.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    text = out;
    return text;
}

// The file becomes the core's current wave, and the size is computed from its segment, which is
// why the segment is set to the whole file first. Each return of false comes before the summary is
// written, so the caller's values then stay as they were.
bool GetWaveFileInfo(const FM::FSSpec& spec, WaveFileSummary& summary) {
    std::string path;
    if (GetFullPath(spec, path).empty()) return false;
    CConverterCore& core = Core();
    if (!core.OpenWaveFile(spec.vRefNum, path)) return false;
    switch (core.wave->kind) {
    case QVLib::QV::WaveKind::Wav:
    case QVLib::QV::WaveKind::WavBext: summary.formatName = "Windows RIFF Wave"; break;
    case QVLib::QV::WaveKind::Aiff: summary.formatName = "Apple AIFF Wave"; break;
    default: return false;
    }
    summary.sampleRate = core.wave->sampleRate;
    summary.channels = core.wave->channels;
    core.SetWholeWaveSegment();
    summary.convertSize = core.ComputeImportSize();
    return true;
}

void ShowLastError() { ShowErrorMessage(Core().lastError); }

void ShowErrorMessage(int32_t code) {
    if (code == 0) return;
    ShowMessageAlert(QVLib::QV::ErrorMessage(code));
}

void ShowMessageAlert(std::string_view text) { RunAlert(kMessageAlertID, text); }

int16_t AskQuestionAlert(std::string_view text) { return RunAlert(kQuestionAlertID, text); }

FM::OSErr GetParentFolderSpec(FM::FSSpec& spec) {
    FM::FSSpec parent;
    // An empty name with a folder's ID yields the folder's own specification: its name and its
    // parent's ID. The caller's spec is changed only after this has succeeded, and its volume
    // stays the same.
    const FM::OSErr err = FM::MakeFSSpec(spec.vRefNum, spec.parID, "", parent);
    if (err != FM::noErr) return err;
    spec.name = parent.name;
    spec.parID = parent.parID;
    return FM::noErr;
}
