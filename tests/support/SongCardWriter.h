#pragma once

// Writes whole recorder card folders for tests, byte by byte from the card's
// layout: the data folder with its disk-information file, song folders and
// their song-information and song-parameter files. Other writers add their
// files to the song folder whose path AddSong returns.

#include <cstdint>
#include <string>
#include <utility>

#include "support/CardWriter.h"
#include "support/TempFolder.h"
#include "support/TestVolume.h"

namespace QVTest {

// Offsets of the song-information file, as the recorder writes it.
inline constexpr size_t kSongInfoBytes = 128;

// The text each model row writes into the model-name field; row 7 writes a
// name that no row matches.
const char* ModelText(int modelRow);

// The song-information file's contents.
struct SongInfoSpec {
    int modelRow = 1;                    // decides the model text, the codes' offsets and the file name
    std::string modelName;               // empty: ModelText(modelRow); padded with blanks to 16 bytes
    std::string songName = "Test song";  // padded with blanks to 32 bytes
    uint8_t rateCode = 0;
    uint8_t modeCode = 0;
    bool signature2 = false;         // "SONGINFO2" at byte 16, marking a row-2 name as a later model
    size_t length = kSongInfoBytes;  // the file is cut (or padded) to this length
};

// The bytes of a song-information file. The bytes the converter does not
// interpret hold a fixed pattern, the flag byte is 1.
Bytes SongInfoBytes(const SongInfoSpec& spec);

// "SONGINFO.QV0" for model row 0, "SONGINF2.QV0" otherwise.
std::string SongInfoFileNameFor(int modelRow);

// Where a song folder's files go and what it holds besides its
// song-information file.
struct SongFolderSpec {
    std::string folderName;      // empty: "SONG" + four digits + ".QV0"
    std::string infoFileName;    // empty: SongInfoFileNameFor(modelRow)
    bool parameterFile = false;  // writes "SONGPRM.QV1"

    static SongFolderSpec Named(std::string name) { return {std::move(name), {}, false}; }
    static SongFolderSpec WithInfoFile(std::string name) { return {{}, std::move(name), false}; }
    static SongFolderSpec WithParameterFile() { return {{}, {}, true}; }
};

class TestCard {
public:
    struct Options {
        bool lowerCase = false;       // every name on the card in lower case
        bool diskInformation = true;  // write "DISKINF2.QV0" with the card's signature

        static Options LowerCase() { return {true, true}; }
    };

    // The data folder as the converter names it.
    static constexpr const char* kDataFolder = kCardFolder;

    explicit TestCard(const TestVolume& volume) : TestCard(volume, Options{}) {}
    TestCard(const TestVolume& volume, const Options& options);

    // The data folder's path inside the volume's host folder ("Mesval/Qv0").
    const std::string& DataFolder() const { return mDataFolder; }

    // Writes a song folder for song `number` and returns its path inside the
    // volume's host folder ("Mesval/Qv0/SONG0001.QV0").
    std::string AddSong(uint16_t number, int modelRow = 1, uint8_t rateCode = 0, uint8_t modeCode = 0);
    std::string AddSong(uint16_t number, const SongInfoSpec& info, const SongFolderSpec& folder = {});

    // The song folder's name for a number ("SONG0007.QV0", lower case on a
    // lower-case card).
    std::string SongFolderName(uint16_t number) const;

    const TempFolder& Folder() const { return mVolume.Folder(); }

    // A name as this card writes it: in lower case on a lower-case card.
    std::string Cased(std::string name) const;

private:
    const TestVolume& mVolume;
    Options mOptions;
    std::string mDataFolder;
};

}  // namespace QVTest
