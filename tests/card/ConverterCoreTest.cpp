// The converter core's construction and the card check.
#include <gtest/gtest.h>

#include "card/ConverterCore.h"
#include "support/CardWriter.h"
#include "support/TestVolume.h"

using namespace QVLib::QV;
using QVTest::Bytes;
using QVTest::DiskInfoBytes;
using QVTest::TestVolume;

namespace {

TEST(ConverterCore, FreshCoreHoldsNothing) {
    CConverterCore core;
    // The start value is the same one the card table below expects after NoCard, so a check that
    // finds no card on a fresh core leaves 3 in place.
    EXPECT_EQ(core.formatCode, 3u);
    EXPECT_EQ(core.lastError, 0);
    EXPECT_EQ(core.volume, 0);
    EXPECT_TRUE(core.folder.empty());
    EXPECT_TRUE(core.selection.empty());
    EXPECT_EQ(core.songList, nullptr);
    EXPECT_EQ(core.song, nullptr);
    EXPECT_EQ(core.wave, nullptr);
    EXPECT_EQ(core.segment, nullptr);
    EXPECT_TRUE(core.segments.empty());
    EXPECT_TRUE(core.partnerSegments.empty());
    EXPECT_EQ(core.progress, nullptr);
}

TEST(ConverterCore, OwnedObjectsGoWithTheCore) {
    // The leak checker sees anything left behind.
    auto core = std::make_unique<CConverterCore>();
    // The single pointers and both segment lists each get an object, so the reset has something to
    // free in every one of them. The progress pointer stays unset: the core only borrows it, and
    // the export tests hand it the address of a local object.
    core->songList = std::make_unique<SongList>();
    (*core->songList)[1].songNumber = 1;
    core->song = std::make_unique<CTakeEventTable>(-1, "Mesval:Qv0", SongInfo{}, 0);
    core->wave = std::make_unique<CWaveFileInfo>(-1, "Vol:a.wav", WaveKind::Unknown);
    core->segment = std::make_unique<BlockRange>(0, 10);
    core->segments.push_back(std::make_unique<BlockRange>(0, 5));
    core->partnerSegments.push_back(std::make_unique<BlockRange>(5, 10));
    core.reset();
}

TEST(WaveFileInfo, ConstructorCopiesAndZeroes) {
    const CWaveFileInfo info(-3, "Card:x.aif", WaveKind::Aiff);
    EXPECT_EQ(info.volume, -3);
    EXPECT_EQ(info.path, "Card:x.aif");
    EXPECT_EQ(info.kind, WaveKind::Aiff);
    EXPECT_EQ(info.channels, 0);
    EXPECT_EQ(info.sampleRate, 0u);
    EXPECT_EQ(info.frameCount, 0u);
    EXPECT_EQ(info.startBlock, 0u);
    EXPECT_EQ(info.timeReference, 0u);
}

struct CardCase {
    const char* what;
    std::vector<std::pair<const char*, Bytes>> files;  // in the data folder
    bool readOnlyVolume;
    bool lockedFiles;
    CardCheck result;
    uint32_t formatCode;
};

// DISKINF2 decides when both files are present: a bad signature there gives NoCard although
// DISKINFO is valid. The signature needs all 8 bytes in the right case, whereas the file name may
// be in lower case. A card that can't be written still gets format code 0, because its signature
// was recognised; the NoCard rows keep the initial 3.
TEST(CardCheck, Table) {
    const Bytes good = DiskInfoBytes();
    const Bytes wrong = DiskInfoBytes("GLYM QV1");
    // clang-format off
    const CardCase cases[] = {
        {"DISKINF2 only", {{"DISKINF2.QV0", good}}, false, false, CardCheck::Card, 0},
        {"DISKINFO only", {{"DISKINFO.QV0", good}}, false, false, CardCheck::Card, 0},
        {"names in lower case", {{"diskinf2.qv0", good}}, false, false, CardCheck::Card, 0},
        {"wrong signature, right second file",
         {{"DISKINF2.QV0", wrong}, {"DISKINFO.QV0", good}}, false, false, CardCheck::NoCard, 3},
        {"signature only, 8 bytes", {{"DISKINF2.QV0", DiskInfoBytes("GLYM QV0", 0)}}, false, false, CardCheck::Card, 0},
        {"7 bytes", {{"DISKINF2.QV0", DiskInfoBytes("GLYM QV", 0)}}, false, false, CardCheck::NoCard, 3},
        {"empty file", {{"DISKINFO.QV0", Bytes{}}}, false, false, CardCheck::NoCard, 3},
        {"signature in lower case", {{"DISKINF2.QV0", DiskInfoBytes("glym qv0")}}, false, false, CardCheck::NoCard, 3},
        {"no disk-information file", {{"OTHER.QV0", good}}, false, false, CardCheck::NoCard, 3},
        {"write-protected card", {{"DISKINF2.QV0", good}}, true, false, CardCheck::NotWritable, 0},
        {"locked file", {{"DISKINFO.QV0", good}}, false, true, CardCheck::NotWritable, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new volume, so a file left by an earlier row can't make a later one
        // pass.
        TestVolume card({.name = "", .readOnly = c.readOnlyVolume, .capacity = {}});
        for (const auto& [name, bytes] : c.files) {
            QVTest::WriteDiskInfo(card.Folder(), name, bytes);
            if (c.lockedFiles) card.Folder().SetMode(std::string(QVTest::kCardHostFolder) + "/" + name, 0444);
        }
        CConverterCore core;
        // With 7 instead of the initial 0, a check that cleared the error would be noticed as well
        // as one that set it.
        core.lastError = 7;
        EXPECT_EQ(core.CheckCard(card.Ref(), QVTest::kCardFolder), c.result);
        EXPECT_EQ(core.formatCode, c.formatCode);
        EXPECT_EQ(core.lastError, 7);  // left alone
        // This holds for every outcome, so a check that ends early on a short file or a wrong
        // signature must still close what it opened.
        EXPECT_EQ(FM::OpenForkCount(), 0);
        // Finding out whether the card is writable must not change the file's bytes, not even
        // where writing is allowed.
        for (const auto& [name, bytes] : c.files)
            EXPECT_EQ(card.Folder().ReadFile(std::string(QVTest::kCardHostFolder) + "/" + name), bytes);
    }
}

// A valid disk-information file is present throughout, so only the folder name or the volume
// reference can cause the NoCard results.
TEST(CardCheck, MissingFolderOrVolumeIsNoCard) {
    TestVolume card;
    QVTest::WriteDiskInfo(card.Folder());
    CConverterCore core;
    EXPECT_EQ(core.CheckCard(card.Ref(), "Mesval:Other"), CardCheck::NoCard);
    EXPECT_EQ(core.CheckCard(0, QVTest::kCardFolder), CardCheck::NoCard);
    EXPECT_EQ(core.CheckCard(card.Ref(), QVTest::kCardFolder), CardCheck::Card);
    // The format code stays 0 once found, even when a later check fails.
    EXPECT_EQ(core.CheckCard(card.Ref(), "Mesval:Other"), CardCheck::NoCard);
    EXPECT_EQ(core.formatCode, 0u);
}

}  // namespace
