#pragma once

// The free functions through which the interface reaches the one converter
// core: the card volume, the song menu and the open song, the selection,
// the texts the window and the file dialogs show, and the error alerts.
//
// Every function that touches the core expects CreateConverterCore to have
// run; without a core they raise the framework's nil-pointer exception.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/ConverterCore.h"
#include "platform/filemanager/FileManager.h"
#include "platform/framework/LString.h"
#include "platform/framework/UMenus.h"

// The one core of the program run, made at start-up.
extern std::unique_ptr<QVLib::QV::CConverterCore> gConverterCore;

// One flag per virtual track index (track × 8 + virtual track): 1 where the
// open song's virtual track holds takes. Written only when a song opens.
extern uint8_t gTrackDataFlags[64];

// The card's data folder, relative to the volume's root.
extern const char* const gCardDataFolder;

// The one message the facade itself produces: no song to open or to work on.
constexpr const char* kNoSongMessage = "No song.";

// Alerts of the application: the message, and the question whose item 1
// means yes.
constexpr ResIDT kMessageAlertID = 2000;
constexpr ResIDT kQuestionAlertID = 2001;

// What the open dialog shows of one wave file.
struct WaveFileSummary {
    LStr255 formatName;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint64_t convertSize = 0;  // take-data bytes an import into the open song needs
};

// Makes the core when there is none; a second call does nothing.
void CreateConverterCore();
void DisposeConverterCore();

// Opens the volume as the card and lists its songs; the previous card's
// songs are dropped first, whatever happens. A failure is shown only when
// report is true.
bool OpenCardVolume(FM::VolumeRef volume, bool report);
// Drops the song list and the open song, for a card that is gone.
void ForgetCard();

// Fills the menu with one item per listed song, "0007: " and the first 12
// bytes of the name (up to a zero byte), in ascending song-number order.
MenuHandle BuildSongMenu(MenuHandle menu);

// Opens the song at a 0-based place of the song list (0 or below: the
// first). "No song." when there is none there, the core's error when it
// does not open; both shown only when report is true.
bool SelectSong(int32_t position, bool report);

bool IsSongLoaded();
// The open song's model row (0-6, 7 for an unknown model); 7 without a song.
int32_t GetModelIndex();
// The open song's track count; 0 without a song.
int32_t GetTrackCount();
// The model name (card bytes up to the first zero) and the data-type name
// of the open song; both empty without a song.
void GetModelAndDataType(LStr255& model, LStr255& dataType);
// The data-type name of a bit count: "P16", "P08", ...; empty for others.
std::string_view DataTypeName(uint8_t bitsPerSample);

// The flag of a virtual track index; false for an index outside 0-63.
bool TrackHasData(int32_t index);

// The core's selection becomes the given virtual track indices, in order.
void SetSelectedTracks(const std::vector<int32_t>& tracks);

// The item's full path: volume name, folders and name joined by ':'.
// Empty when the catalog cannot name a folder on the way.
const std::string& GetFullPath(const FM::FSSpec& spec, std::string& path);

// Free bytes of a volume; 0 when it cannot be asked.
uint64_t GetVolumeFreeBytes(FM::VolumeRef volume);
// The same, with nothing when it cannot be asked: the file dialogs show
// an empty box then, not "0".
std::optional<uint64_t> FindVolumeFreeBytes(FM::VolumeRef volume);

// The value in decimal with commas between groups of three digits.
LStr255& FormatByteCount(uint64_t value, LStr255& text);

// Describes a wave file the core can read, for the open dialog; false (and
// no alert) for anything else. Uses the open song for the convert size.
bool GetWaveFileInfo(const FM::FSSpec& spec, WaveFileSummary& summary);

// The message of the core's last error, or of a code, in the message alert;
// nothing for 0.
void ShowLastError();
void ShowErrorMessage(int32_t code);
void ShowMessageAlert(std::string_view text);
// The question alert; the number of the item hit.
int16_t AskQuestionAlert(std::string_view text);

// Turns the FSSpec into its parent folder's.
FM::OSErr GetParentFolderSpec(FM::FSSpec& spec);
