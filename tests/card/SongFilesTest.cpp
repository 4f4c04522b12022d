/*
 * Checks the reading of song information, the building of song folder names, the opening of a
 * song's files and the reading and writing of entry records, against files on a temporary test
 * volume. Song-information bytes come from a SongInfoSpec and go through ReadSongInfo, which picks
 * the model from the stored name and then the places of the codes. The file objects build a path
 * from data folder, song number and file name, and open it without ever creating a file. Writes
 * wait in the stream's buffer, so tests that compare a file on the card first close the stream or
 * let its object go.
 */
#include "card/SongFiles.h"

#include "card/TakeEventTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/SongCardWriter.h"
#include "support/TestVolume.h"

namespace {

using namespace QVLib::QV;
using QVLib::CByteOrderStream;
using QVLib::CForkStream;
using QVTest::Bytes;
using QVTest::SongInfoSpec;

// Takes exactly `n` bytes, so blank padding counts in the comparison and the field needs no
// terminator.
std::string Text(const char* bytes, size_t n) { return std::string(bytes, n); }

// Feeds made-up file contents to ReadSongInfo through a real stream. Read does not reset the
// caller's record, which lets a test see which fields are overwritten and which are left as they
// were.
class SongInfoReading : public ::testing::Test {
protected:
    // Writes a song-information file and reads it back into `record`.
    bool Read(const Bytes& bytes, bool hasParameterFile, SongInfo& record) {
        vol.Folder().WriteFile("SONGINF2.QV0", bytes);
        CByteOrderStream stream(CByteOrderStream::kBigEndian);
        EXPECT_EQ(stream.stream.Open(vol.Ref(), ":SONGINF2.QV0", CForkStream::kIn | CForkStream::kBinary, kCardFileType,
                                     kCardCreator),
                  CForkStream::kOpened);
        // The result is kept until the stream is closed, so the next call in the same test can
        // write and open the file again.
        const bool ok = ReadSongInfo(record, stream, hasParameterFile);
        stream.stream.Close();
        return ok;
    }
    QVTest::TestVolume vol;
};

// One stored model name with its two refinement inputs, and the row and name the record should end
// up with. Index 7 stands for a name that matches no row.
struct ModelCase {
    const char* stored;  // the model-name field as the file holds it (blank-padded to 16)
    bool signature2;
    bool parameterFile;
    uint8_t index;
    const char* recordName;  // the record's 15 characters
};

// A row matches when the stored name begins with the row's text: "QV-1100" begins with "QV-110"
// and gets row 0, while "QV-55" is too short for "QV-550" and gets 7. Row 2 alone is refined: a
// parameter file makes it 5, otherwise the second signature makes it 3. Refinement also replaces
// the name in the record, whereas a plain match keeps the stored text, as with "QV-66MKII".
TEST_F(SongInfoReading, ModelTableAndRefinement) {
    const ModelCase cases[] = {
        {"QV-110", false, false, 0, "QV-110         "},
        {"QV-220", false, false, 1, "QV-220         "},
        {"QV-330", false, false, 2, "QV-330         "},
        {"QV-330", true, false, 3, "QV-440         "},
        // The parameter file wins whatever the signature says.
        {"QV-330", true, true, 5, "POCKETQV       "},
        {"QV-330", false, true, 5, "POCKETQV       "},
        // Later models named by their own row are never refined.
        {"QV-440", false, true, 3, "QV-440         "},
        {"QV-550", true, false, 4, "QV-550         "},
        {"POCKETQV", false, false, 5, "POCKETQV       "},
        {"QV-66", false, false, 6, "QV-66          "},
        {"QV-66MKII", false, false, 6, "QV-66MKII      "},
        {"QV-1100", false, false, 0, "QV-1100        "},
        // Only the first five characters of row 4's text, a lower-case name,
        // a leading blank and an unknown model match no row.
        {"QV-55", false, false, 7, "QV-55          "},
        {"qv-220", false, false, 7, "qv-220         "},
        {" QV-220", false, false, 7, " QV-220        "},
        {"XR-9", true, true, 7, "XR-9           "},
        // Sixteen characters: the record keeps fifteen.
        {"ABCDEFGHIJKLMNOP", false, false, 7, "ABCDEFGHIJKLMNO"},
    };
    for (const auto& c : cases) {
        SongInfoSpec spec;
        // The row sets where the writer puts the codes, so it has to agree with the model that the
        // stored name leads to. Unmatched names use row 1's layout, which leaves valid codes in
        // the file that the reader must still not take over.
        spec.modelRow = c.index == 0 ? 0 : 1;
        spec.modelName = c.stored;
        spec.signature2 = c.signature2;
        spec.rateCode = 1;
        spec.modeCode = 3;
        spec.songName = "Ballad";
        SongInfo record;
        // ReadSongInfo has no way to know the number, which comes from the folder name, so it must
        // leave this value in place.
        record.songNumber = 42;
        ASSERT_TRUE(Read(QVTest::SongInfoBytes(spec), c.parameterFile, record)) << c.stored;
        EXPECT_EQ(record.modelIndex, c.index) << c.stored;
        EXPECT_EQ(Text(record.modelName.data(), 15), c.recordName) << c.stored;
        // The sixteenth character is the terminator. This is why "ABCDEFGHIJKLMNOP" loses its P.
        EXPECT_EQ(record.modelName[15], 0) << c.stored;
        EXPECT_EQ(Text(record.name.data(), 32), "Ballad" + std::string(26, ' ')) << c.stored;
        EXPECT_EQ(record.songNumber, 42) << "left to the scan";
        // An unmatched model gives no offsets to read codes from, so the codes are marked invalid
        // and the track count is 0, yet the read itself succeeds.
        if (c.index == 7) {
            EXPECT_EQ(record.rateCode, kInvalidCode) << c.stored;
            EXPECT_EQ(record.modeCode, kInvalidCode) << c.stored;
            EXPECT_EQ(record.trackCount, 0) << c.stored;
        } else {
            EXPECT_EQ(record.rateCode, 1) << c.stored;
            EXPECT_EQ(record.modeCode, 3) << c.stored;
            EXPECT_EQ(record.trackCount, c.index == 0 ? 4 : 8) << c.stored;
            EXPECT_EQ(record.vtrackCount, 8) << c.stored;
        }
    }
}

TEST_F(SongInfoReading, CodesComeFromTheModelsOffsets) {
    // Model 0 keeps its codes at 80 and 81, the others at 96 and 97; the
    // writer fills the other pair's places with bytes outside 0 to 4.
    SongInfoSpec qv110;
    qv110.modelRow = 0;
    qv110.rateCode = 2;
    qv110.modeCode = 4;
    SongInfo record;
    ASSERT_TRUE(Read(QVTest::SongInfoBytes(qv110), false, record));
    EXPECT_EQ(record.rateCode, 2);
    EXPECT_EQ(record.modeCode, 4);

    SongInfoSpec qv220;
    qv220.modelRow = 1;
    qv220.rateCode = 1;
    qv220.modeCode = 2;
    // The same record is used again. Its codes have to go from 2 and 4 to 1 and 2, so values left
    // over from the first read would show.
    ASSERT_TRUE(Read(QVTest::SongInfoBytes(qv220), false, record));
    EXPECT_EQ(record.rateCode, 1);
    EXPECT_EQ(record.modeCode, 2);
}

TEST_F(SongInfoReading, UnknownModelDoesNotKeepThePreviousSongsValues) {
    SongInfoSpec known;
    known.modelRow = 1;
    known.rateCode = 1;
    known.modeCode = 1;
    SongInfo record;
    ASSERT_TRUE(Read(QVTest::SongInfoBytes(known), false, record));
    // Makes sure that there is something to be left over: without a nonzero count here, the zero
    // expected below would prove nothing.
    ASSERT_EQ(record.trackCount, 8);

    SongInfoSpec unknown;
    unknown.modelRow = 7;
    // An unknown model is a successful read, so the caller cannot rely on a failure to warn it
    // about old values. The reader has to overwrite them.
    ASSERT_TRUE(Read(QVTest::SongInfoBytes(unknown), false, record));
    EXPECT_EQ(record.modelIndex, 7);
    EXPECT_EQ(record.rateCode, kInvalidCode);
    EXPECT_EQ(record.modeCode, kInvalidCode);
    EXPECT_EQ(record.trackCount, 0);
    EXPECT_EQ(record.vtrackCount, 0);
}

// A file cut to `length` bytes and whether it should still be readable.
struct LengthCase {
    int row;
    const char* modelName;  // empty: the row's own text
    bool parameterFile;
    size_t length;
    bool ok;
};

// The file must reach past the model's mode code: offset 81 needs 82 bytes for model 0, and offset
// 97 needs 98 for models 1 to 6. An unmatched model has no codes to read and gets by with 80. The
// last case has row 0's layout but the name "QV-220", so its 97 bytes are one too few although
// model 0 would need just 82. The stored name decides, not the layout.
TEST_F(SongInfoReading, MinimumLengths) {
    const LengthCase cases[] = {
        {0, "", false, 81, false}, {0, "", false, 82, true},        {1, "", false, 97, false},
        {1, "", false, 98, true},  {6, "", false, 97, false},       {6, "", false, 98, true},
        {2, "", false, 97, false}, {2, "", true, 98, true},         {7, "", false, 79, false},
        {7, "", false, 80, true},  {1, "", false, 47, false},       {1, "", false, 10, false},
        {1, "", false, 0, false},  {0, "QV-220", false, 97, false},
    };
    for (const auto& c : cases) {
        SongInfoSpec spec;
        spec.modelRow = c.row;
        spec.modelName = c.modelName;
        spec.length = c.length;
        SongInfo record;
        EXPECT_EQ(Read(QVTest::SongInfoBytes(spec), c.parameterFile, record), c.ok)
            << "row " << c.row << " length " << c.length;
    }
}

// The number is padded with zeros to four digits but never cut, so 7 gives 0007 and 12345 keeps
// its five digits. An empty pattern gives an empty name instead of a bare number.
TEST(SongFolderNames, PatternAndNumbers) {
    EXPECT_EQ(MakeSongFolderName(kSongFolderPattern, 7), "SONG0007.QV0");
    EXPECT_EQ(MakeSongFolderName(kSongFolderPattern, 123), "SONG0123.QV0");
    EXPECT_EQ(MakeSongFolderName(kSongFolderPattern, 9999), "SONG9999.QV0");
    EXPECT_EQ(MakeSongFolderName(kSongFolderPattern, 12345), "SONG12345.QV0");
    EXPECT_EQ(MakeSongFolderName("", 1), "");

    const CSongFolderName card(0);
    EXPECT_EQ(card.prefix, "SONG");
    EXPECT_EQ(card.suffix, ".QV0");
    // Format 0 is the card's format. For format 3 there is no pattern, and both parts stay empty.
    const CSongFolderName unknown(3);
    EXPECT_TRUE(unknown.prefix.empty());
    EXPECT_TRUE(unknown.suffix.empty());
}

// The model picks the song-information file's name: SONGINFO for model 0, SONGINF2 for 1 to 6,
// none for 7. The two kinds of file differ in byte order, big-endian for song information and
// little-endian for take events, so their streams cannot be exchanged.
TEST(SongFileObjects, NamesByModelAndFormat) {
    EXPECT_EQ(CSongInfoFile(0, 0).name, "SONGINFO.QV0");
    for (int model = 1; model <= 6; ++model) EXPECT_EQ(CSongInfoFile(0, model).name, "SONGINF2.QV0") << model;
    EXPECT_EQ(CSongInfoFile(0, 7).name, "");
    EXPECT_EQ(CSongInfoFile(0, 1).folderPattern, "SONGXXXX.QV0");
    EXPECT_EQ(CSongInfoFile(0, 1).stream.byteOrder, CByteOrderStream::kBigEndian);
    EXPECT_EQ(CTakeEventFile(0).name, "TAKE_EVT.QV0");
    EXPECT_EQ(CTakeEventFile(0).stream.byteOrder, CByteOrderStream::kLittleEndian);
    const CSongInfoFile otherInfo(3, 1);
    const CTakeEventFile otherEvents(3);
    EXPECT_TRUE(otherInfo.name.empty() && otherInfo.folderPattern.empty());
    EXPECT_TRUE(otherEvents.name.empty() && otherEvents.folderPattern.empty());
}

class SongFileOpening : public ::testing::Test {
protected:
    QVTest::TestVolume vol;
    // Built from `vol`, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    QVTest::TestCard card{vol};
};

TEST_F(SongFileOpening, OpensTheSongsFilesByTheirPaths) {
    const std::string folder = card.AddSong(1, 1);
    // AddSong writes no take-event file, so the test adds one. Open succeeds on plain zeros
    // because it does not look at the contents.
    vol.Folder().WriteFile(folder + "/TAKE_EVT.QV0", Bytes(64, 0));

    CTakeEventFile events(0);
    EXPECT_TRUE(events.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 1, CForkStream::kIn));
    EXPECT_EQ(events.path, ":Mesval:Qv0:SONG0001.QV0:TAKE_EVT.QV0");
    EXPECT_EQ(events.volume, vol.Ref());
    // The caller passes kIn alone, and Open adds kBinary itself.
    EXPECT_EQ(events.stream.stream.OpenMode(), CForkStream::kIn | CForkStream::kBinary);

    CSongInfoFile info(0, 1);
    EXPECT_TRUE(info.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 1, CForkStream::kIn | CForkStream::kOut));
    EXPECT_EQ(info.path, ":Mesval:Qv0:SONG0001.QV0:SONGINF2.QV0");
    EXPECT_EQ(info.stream.stream.OpenMode(), CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary);
}

// The path is built in the pattern's upper case although the card's names are in lower case. The
// open therefore depends on the volume matching names without regard to case.
TEST_F(SongFileOpening, LowerCaseCardOpensThroughTheRebuiltName) {
    QVTest::TestVolume lowerVol;
    QVTest::TestCard lower(lowerVol, QVTest::TestCard::Options::LowerCase());
    lower.AddSong(4, 0);
    CSongInfoFile info(0, 0);
    EXPECT_TRUE(info.Open(lowerVol.Ref(), QVTest::TestCard::kDataFolder, 4, CForkStream::kIn));
    EXPECT_EQ(info.path, ":Mesval:Qv0:SONG0004.QV0:SONGINFO.QV0");
}

TEST_F(SongFileOpening, FailuresCreateNothing) {
    const std::string folder = card.AddSong(2, 1);

    // Song folder missing.
    CTakeEventFile noFolder(0);
    EXPECT_FALSE(noFolder.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 3, CForkStream::kIn | CForkStream::kOut));
    // The path is set even when the open fails, so it can still tell which file was looked for.
    EXPECT_EQ(noFolder.path, ":Mesval:Qv0:SONG0003.QV0:TAKE_EVT.QV0");
    EXPECT_FALSE(noFolder.stream.stream.IsOpen());

    // File missing, whatever the mode: the recorder's files are never made up.
    for (uint32_t mode : {CForkStream::kIn, CForkStream::kIn | CForkStream::kOut}) {
        CTakeEventFile events(0);
        EXPECT_FALSE(events.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 2, mode)) << mode;
        // Song 2 was written for model 1 and has SONGINF2.QV0, so an object for model 0 asks for a
        // file that is not there.
        CSongInfoFile wrongName(0, 0);
        EXPECT_FALSE(wrongName.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 2, mode)) << mode;
    }
    // Opening for output commonly creates a missing file, so the host folder is checked as well as
    // the return value.
    EXPECT_FALSE(vol.Folder().Exists(folder + "/TAKE_EVT.QV0"));
    EXPECT_FALSE(vol.Folder().Exists(folder + "/SONGINFO.QV0"));

    // A song of no known model has no song-information file.
    CSongInfoFile unknown(0, 7);
    EXPECT_FALSE(unknown.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 2, CForkStream::kIn | CForkStream::kOut));
    // With an empty file name the path ends at the folder's colon, and Open must not take the
    // folder for a file.
    EXPECT_EQ(unknown.path, ":Mesval:Qv0:SONG0002.QV0:");
    EXPECT_FALSE(unknown.stream.stream.IsOpen());

    // Objects of another format open nothing.
    CSongInfoFile other(3, 1);
    EXPECT_FALSE(other.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 2, CForkStream::kIn));
}

TEST(SongFileOpeningLocked, WriteProtectedCardOpensOnlyForReading) {
    QVTest::TestVolume vol(QVTest::TestVolume::Options{"", true, std::nullopt});
    QVTest::TestCard card(vol);
    card.AddSong(1, 1);
    CSongInfoFile reading(0, 1);
    EXPECT_TRUE(reading.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 1, CForkStream::kIn));
    // Asking for write access fails at the open, before a caller could buffer changes that would
    // never reach the card.
    CSongInfoFile writing(0, 1);
    EXPECT_FALSE(writing.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 1, CForkStream::kIn | CForkStream::kOut));
}

// A model row and the offset of the flag byte in that model's song-information file: 113 for model
// 0, 120 for the other rows tested.
struct FlagCase {
    int row;
    size_t flagOffset;
};

TEST_F(SongFileOpening, ClearingTheFlagByteChangesOnlyThatByte) {
    for (const FlagCase c : {FlagCase{0, 113}, FlagCase{1, 120}, FlagCase{6, 120}}) {
        const uint16_t number = uint16_t(10 + c.row);
        SongInfoSpec spec;
        spec.modelRow = c.row;
        // Long enough for both offsets, so the flag byte lies inside the file and clearing it must
        // not change the length.
        spec.length = 200;
        const std::string folder = card.AddSong(number, spec);
        const std::string file = folder + "/" + QVTest::SongInfoFileNameFor(c.row);
        Bytes expected = vol.Folder().ReadFile(file);
        // The writer stores 1 here. Had it been 0 already, clearing the byte would leave nothing
        // to observe.
        ASSERT_EQ(expected[c.flagOffset], 1);
        expected[c.flagOffset] = 0;

        SongInfo record;
        record.modelIndex = uint8_t(c.row);
        record.songNumber = number;
        // The table is built from the record alone, and this song has no take-event file on the
        // card. Clearing the flag must therefore work without a table having been read.
        const CTakeEventTable table(vol.Ref(), QVTest::TestCard::kDataFolder, record, 0);
        {
            CSongInfoFile info(0, c.row);
            ASSERT_TRUE(
                info.Open(vol.Ref(), QVTest::TestCard::kDataFolder, number, CForkStream::kIn | CForkStream::kOut));
            EXPECT_TRUE(info.ClearFlagByte(table)) << c.row;
            EXPECT_EQ(vol.Folder().ReadFile(file)[c.flagOffset], 1) << "still in the buffer";
        }  // the byte reaches the card when the object goes
        EXPECT_EQ(vol.Folder().ReadFile(file), expected) << c.row;
    }
}

TEST_F(SongFileOpening, AFileEndingBeforeItsFlagByteGrowsToHoldIt) {
    // The shortest files that read completely: 82 bytes for model 0, 98 for the others.
    for (const FlagCase c : {FlagCase{0, 113}, FlagCase{1, 120}}) {
        const uint16_t number = uint16_t(20 + c.row);
        SongInfoSpec spec;
        spec.modelRow = c.row;
        spec.length = c.row == 0 ? 82 : 98;
        const std::string file = card.AddSong(number, spec) + "/" + QVTest::SongInfoFileNameFor(c.row);
        Bytes expected = vol.Folder().ReadFile(file);
        // The gap and the flag byte are both zero. Model 0 grows from 82 to 114 bytes, so 32 zeros
        // are added, the last of them at offset 113; model 1 grows from 98 to 121.
        expected.resize(c.flagOffset + 1, 0);

        SongInfo record;
        record.modelIndex = uint8_t(c.row);
        {
            CSongInfoFile info(0, c.row);
            ASSERT_TRUE(
                info.Open(vol.Ref(), QVTest::TestCard::kDataFolder, number, CForkStream::kIn | CForkStream::kOut));
            EXPECT_TRUE(ClearSongInfoFlagByte(record, info.stream)) << c.row;
            // Zeros and flag byte wait in the window, to reach the card in one write.
            EXPECT_EQ(vol.Folder().ReadFile(file).size(), spec.length) << "lengthened before the close";
        }
        EXPECT_EQ(vol.Folder().ReadFile(file), expected) << c.row;
    }
}

TEST_F(SongFileOpening, AModelWithoutSongInformationFileWritesNoFlagByte) {
    const std::string folder = card.AddSong(5, 1);
    const Bytes before = vol.Folder().ReadFile(folder + "/SONGINF2.QV0");
    SongInfo record;
    // The open file belongs to model 1 and can be written, so the record's model is the one reason
    // for the refusal.
    record.modelIndex = 7;
    {
        CSongInfoFile info(0, 1);
        ASSERT_TRUE(info.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 5, CForkStream::kIn | CForkStream::kOut));
        EXPECT_FALSE(ClearSongInfoFlagByte(record, info.stream));
    }
    // Compared after the object is gone, because a byte wrongly put in the buffer would reach the
    // card only then.
    EXPECT_EQ(vol.Folder().ReadFile(folder + "/SONGINF2.QV0"), before);
}

// A record takes 20 bytes: three 16-bit numbers at 0 to 5, twelve single bytes at 6 to 17, then
// byte18 and byte19. The distinct values show a field that is out of place or has its bytes
// swapped; 0x0102 has to be stored as 01 02 in a big-endian stream.
TEST(EntryRecords, RoundTripInTheStreamsOrder) {
    QVTest::TestVolume vol;
    EntryRecord written;
    written.numbers = {0x0102, 0x0304, 0x0506};
    for (size_t i = 0; i < written.bytes.size(); ++i) written.bytes[i] = uint8_t(0xA0 + i);
    written.byte18 = 0x18;
    written.byte19 = 0x19;
    {
        CByteOrderStream out(CByteOrderStream::kBigEndian);
        ASSERT_EQ(
            out.stream.Open(vol.Ref(), ":REC", CForkStream::kOut | CForkStream::kBinary, kCardFileType, kCardCreator),
            CForkStream::kOpened);
        EXPECT_TRUE(WriteEntryRecord(written, out));
        // Closing writes out the buffer, which has to happen before the file is read through the
        // host folder.
        out.stream.Close();
    }
    const Bytes bytes = vol.Folder().ReadFile("REC");
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[5], 0x06);
    EXPECT_EQ(bytes[6], 0xA0);
    EXPECT_EQ(bytes[19], 0x19);

    CByteOrderStream in(CByteOrderStream::kBigEndian);
    ASSERT_EQ(in.stream.Open(vol.Ref(), ":REC", CForkStream::kIn, kCardFileType, kCardCreator), CForkStream::kOpened);
    EntryRecord read;
    EXPECT_TRUE(ReadEntryRecord(read, in));
    EXPECT_EQ(read.numbers, written.numbers);
    EXPECT_EQ(read.bytes, written.bytes);
    EXPECT_EQ(read.byte19, 0x19);
    // A further record is not there.
    EXPECT_FALSE(ReadEntryRecord(read, in));
    in.stream.Close();
}

}  // namespace
