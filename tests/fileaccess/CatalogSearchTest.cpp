// Catalog searches by walking the volume: by name, part of a name, type and
// creator, continued over several calls, after changes, and the criteria
// of one entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fileaccess/CatalogSearch.h"
#include "fileaccess/ItemNaming.h"
#include "support/TestVolume.h"

using namespace QVLib::FileMgr;
using QVTest::TestVolume;

namespace {

// Searches a small tree of files with known types and creators, and checks what is found and how a
// search is continued. SearchByName and SearchByCreatorType remember their own position: the first
// call of a search asks for a new one, and later calls go on until eofErr. WalkCatalogSearch keeps
// its position in the caller's block instead, which lets tests inspect or spoil it.
// MatchCatalogEntry is tested on hand-made entries without a walk. Injected failures outlive a
// single call, so the fixture resets them before and after each test.
const FM::FourCC kWave = FM::FourCharCode("WAVE");
const FM::FourCC kAiff = FM::FourCharCode("AIFF");
const FM::FourCC kQvwc = FM::FourCharCode("QVWC");
const FM::FourCC kTvod = FM::FourCharCode("TVOD");

// Holds five files and four folders. The three takes share one type and creator, mix.aif has
// another pair and notes.txt has zeros for both, so that each search has matches to find and
// others to leave out.
class CatalogSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the files are made, because a failure still armed from elsewhere could hit
        // their creation.
        FM::ResetTestSeams();
        Make(":take1.wav", kWave, kQvwc);
        Make(":Export", 0, 0, true);
        Make(":Export:take2.wav", kWave, kQvwc);
        Make(":Export:mix.aif", kAiff, kTvod);
        Make(":Export:Old", 0, 0, true);
        // Spelled in capitals, unlike the other takes, so that searches by name show that case is
        // ignored.
        Make(":Export:Old:TAKE3.WAV", kWave, kQvwc);
        Make(":Export:Old:notes.txt", 0, 0);
        Make(":Mesval", 0, 0, true);
        Make(":Mesval:take.wav", 0, 0, true);  // a folder with a file's name
    }
    void TearDown() override { FM::ResetTestSeams(); }

    // Creates a file, or a folder if asked. Parents must be made before their contents, and a path
    // can be made once. A failed ASSERT leaves just this helper, not the test that called it.
    void Make(const std::string& path, FM::FourCC type, FM::FourCC creator, bool folder = false) {
        FM::FSSpec spec;
        // fnfErr is the good outcome here: the parent folder exists, the name is still free and
        // spec is ready for creation.
        ASSERT_EQ(FM::MakeFSSpec(vol.Ref(), FM::kRootFolderID, path, spec), FM::fnfErr) << path;
        FM::FolderID id = 0;
        // CreateFile takes the creator before the type, the reverse of this helper's own order.
        ASSERT_EQ(folder ? FM::CreateFolder(spec, id) : FM::CreateFile(spec, creator, type), FM::noErr) << path;
    }

    // Every match of repeated calls with an array of `room`, as names.
    std::vector<std::string> All(const std::function<FM::OSErr(std::span<FM::FSSpec>, int32_t&, bool)>& search,
                                 size_t room, int* calls = nullptr) {
        std::vector<std::string> names;
        std::vector<FM::FSSpec> specs(room);
        bool first = true;
        // The limit keeps a search that never reports its end from hanging the test.
        for (int n = 0; n < 100; ++n) {
            // With -1 a search that fails to set the count adds no names below.
            int32_t matches = -1;
            const FM::OSErr err = search(specs, matches, first);
            // Asks for a new search once; the later calls have to go on from the saved position.
            first = false;
            // Matches are collected before the error is looked at, since the call that reaches the
            // end may bring some along with eofErr.
            for (int32_t i = 0; i < matches; ++i) names.push_back(Checked(specs[size_t(i)]));
            if (calls) *calls = n + 1;
            if (err == FM::eofErr) break;
            EXPECT_EQ(err, FM::noErr);
            if (err != FM::noErr) break;
        }
        // Sorting frees the expectations from the order of the walk. Capitals sort before small
        // letters, so TAKE3.WAV comes ahead of mix.aif.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A search of this volume for names holding `part`.
    CatalogSearchBlock NameBlock(std::vector<FM::FSSpec>& room, const char* part) {
        CatalogSearchBlock block;
        block.volume = vol.Ref();
        // The block refers to the caller's array and matches appear there, so the array must
        // outlive the block and must not be resized meanwhile.
        block.matches = room;
        block.searchBits = kSearchPartialName;
        // An empty part is held by any name, which turns this into a search for every item,
        // folders included.
        block.info1.name = part;
        return block;
    }
    // A match names an existing item of the volume.
    std::string Checked(const FM::FSSpec& spec) {
        EXPECT_EQ(spec.vRefNum, vol.Ref());
        FM::CatalogEntry entry;
        // Looking the match up again proves that its parent ID and name belong together, which
        // comparing names alone would not show.
        EXPECT_EQ(FM::GetEntryInfo(spec, entry), FM::noErr) << spec.name;
        return spec.name;
    }

    TestVolume vol;
};

TEST_F(CatalogSearchTest, ByWholeNameIgnoringCaseFilesOnly) {
    auto byName = [&](const char* name) {
        auto search = [&](std::span<FM::FSSpec> s, int32_t& m, bool fresh) {
            // The empty volume name leaves the choice to the reference, and the last argument,
            // false, asks for a whole name instead of a part.
            return SearchByName({}, vol.Ref(), name, s, m, fresh, false);
        };
        return All(search, 10);
    };
    EXPECT_EQ(byName("take3.wav"), (std::vector<std::string>{"TAKE3.WAV"}));
    EXPECT_EQ(byName("TAKE2.WAV"), (std::vector<std::string>{"take2.wav"}));
    EXPECT_TRUE(byName("take.wav").empty());  // only a folder has that name
    // Three files have "take" in their names, but none is called just that.
    EXPECT_TRUE(byName("take").empty());
}

TEST_F(CatalogSearchTest, ByPartOfTheName) {
    auto byPart = [&](std::span<FM::FSSpec> s, int32_t& m, bool fresh) {
        return SearchByName({}, vol.Ref(), "TAKE", s, m, fresh, true);
    };
    const auto names = All(byPart, 10);
    // The folder take.wav in Mesval holds the part as well; it is missing here because this search
    // hands out files alone.
    EXPECT_EQ(names, (std::vector<std::string>{"TAKE3.WAV", "take1.wav", "take2.wav"}));
    // The volume chosen by its name.
    auto onNamedVolume = [&](std::span<FM::FSSpec> s, int32_t& m, bool fresh) {
        // 12345 is no volume's reference, so the name must decide. ".A" fits ".aif" with case
        // ignored, but not ".wav", where a "w" follows the dot.
        return SearchByName(vol.Name(), 12345, ".A", s, m, fresh, true);
    };
    const auto byVolumeName = All(onNamedVolume, 10);
    EXPECT_EQ(byVolumeName, (std::vector<std::string>{"mix.aif"}));
}

TEST_F(CatalogSearchTest, ByTypeAndCreatorWithZeroMatchingAny) {
    auto byType = [&](FM::FourCC creator, FM::FourCC type) {
        auto search = [&](std::span<FM::FSSpec> s, int32_t& m, bool fresh) {
            return SearchByCreatorType({}, vol.Ref(), creator, type, s, m, fresh);
        };
        return All(search, 10);
    };
    EXPECT_EQ(byType(kQvwc, kWave), (std::vector<std::string>{"TAKE3.WAV", "take1.wav", "take2.wav"}));
    // A zero leaves its field untested: here the creator alone decides, in the next check the type
    // alone.
    EXPECT_EQ(byType(kTvod, 0), (std::vector<std::string>{"mix.aif"}));
    EXPECT_EQ(byType(0, kAiff), (std::vector<std::string>{"mix.aif"}));
    // Both values exist on the volume, but never on one file, and a match needs both at once.
    EXPECT_EQ(byType(kTvod, kWave), (std::vector<std::string>{}));
    EXPECT_EQ(byType(0, 0).size(), 5u);  // every file, no folder
}

TEST_F(CatalogSearchTest, ContinuedOverSeveralCallsWithASmallArray) {
    int calls = 0;
    auto everyFile = [&](std::span<FM::FSSpec> s, int32_t& m, bool fresh) {
        return SearchByCreatorType({}, vol.Ref(), 0, 0, s, m, fresh);
    };
    const auto names = All(everyFile, 1, &calls);
    // Each file once, over one call per file and the one that finds the end.
    EXPECT_EQ(names, (std::vector<std::string>{"TAKE3.WAV", "mix.aif", "notes.txt", "take1.wav", "take2.wav"}));
    // Each of the five files fills the array and ends a call, so the end shows only in a sixth
    // call, which finds nothing more.
    EXPECT_EQ(calls, 6);
}

// Runs a search by name and one by type in turns. If they shared one saved position, each would
// skip or repeat matches as the other moved it.
TEST_F(CatalogSearchTest, TwoSearchesGoOnEachFromItsOwnPosition) {
    std::vector<FM::FSSpec> one(1);
    int32_t matches = 0;
    // Multisets keep repeats, so a file handed out twice would spoil the comparison at the end.
    std::multiset<std::string> byName, byType;
    ASSERT_EQ(SearchByName({}, vol.Ref(), "take", one, matches, true, true), FM::noErr);
    byName.insert(one[0].name);
    ASSERT_EQ(SearchByCreatorType({}, vol.Ref(), kQvwc, kWave, one, matches, true), FM::noErr);
    byType.insert(one[0].name);
    // Goes on until both searches have ended; one that is already at eofErr is not called again,
    // as that would start it from the beginning.
    for (FM::OSErr a = FM::noErr, b = FM::noErr; a == FM::noErr || b == FM::noErr;) {
        if (a == FM::noErr) {
            a = SearchByName({}, vol.Ref(), "take", one, matches, false, true);
            // The array has one place, so matches is 0 or 1 and the loop serves as a test for a
            // match.
            for (int32_t i = 0; i < matches; ++i) byName.insert(one[0].name);
        }
        if (b == FM::noErr) {
            b = SearchByCreatorType({}, vol.Ref(), kQvwc, kWave, one, matches, false);
            for (int32_t i = 0; i < matches; ++i) byType.insert(one[0].name);
        }
        // Without these checks another error would also stop that search and pass for its end.
        ASSERT_TRUE(a == FM::noErr || a == FM::eofErr) << a;
        ASSERT_TRUE(b == FM::noErr || b == FM::eofErr) << b;
    }
    const std::multiset<std::string> takes = {"TAKE3.WAV", "take1.wav", "take2.wav"};
    EXPECT_EQ(byName, takes);
    EXPECT_EQ(byType, takes);
}

TEST_F(CatalogSearchTest, AChangeSinceTheSavedPositionGivesCatChangedThenGoesOn) {
    std::vector<FM::FSSpec> one(1);
    int32_t matches = 0;
    // A plain set, because after the change the test does not require that each file comes up
    // exactly once.
    std::set<std::string> found;
    ASSERT_EQ(SearchByCreatorType({}, vol.Ref(), kQvwc, kWave, one, matches, true), FM::noErr);
    found.insert(one[0].name);
    // An item created anywhere on the volume changes its catalog.
    Make(":Export:Old:late.wav", kWave, kQvwc);
    // The change is reported before any further match, so a caller learns that its earlier results
    // may be out of date.
    EXPECT_EQ(SearchByCreatorType({}, vol.Ref(), kQvwc, kWave, one, matches, false), FM::catChangedErr);
    EXPECT_EQ(matches, 0);
    // The position was kept: the search goes on and ends.
    FM::OSErr err = FM::noErr;
    // catChangedErr is expected once; a search that kept reporting it would leave this loop and
    // fail the check for eofErr.
    for (int n = 0; n < 20 && err == FM::noErr; ++n) {
        err = SearchByCreatorType({}, vol.Ref(), kQvwc, kWave, one, matches, false);
        if (matches == 1) found.insert(one[0].name);
    }
    EXPECT_EQ(err, FM::eofErr);
    // The two takes that existed all along must turn up. Nothing is asked of late.wav, which was
    // created in the middle of the search.
    EXPECT_TRUE(found.count("take2.wav") && found.count("TAKE3.WAV")) << found.size();
    // After the end a search starts again from the beginning.
    ASSERT_EQ(SearchByCreatorType({}, vol.Ref(), kQvwc, kWave, one, matches, false), FM::noErr);
    // The call passed false, so the new start comes from reaching the end, not from a request for
    // a new search.
    EXPECT_EQ(matches, 1);
}

TEST_F(CatalogSearchTest, AChangeOnTheHostInTheFolderInHandIsSeen) {
    std::vector<FM::FSSpec> one(1);
    CatalogSearchBlock block = NameBlock(one, "take");
    // One match fills the array, which stops the walk part way and leaves the folder it was in
    // within block.position.
    ASSERT_EQ(WalkCatalogSearch(block), FM::noErr);
    FM::FSSpec folder;
    // The empty name gives a spec of that folder itself, whose date can then be set.
    ASSERT_EQ(FM::MakeFSSpec(vol.Ref(), block.position.folder, "", folder), FM::noErr);
    // Changed behind the File Manager's back: the folder's own date tells.
    ASSERT_EQ(FM::SetModDate(folder, 1000000000), FM::noErr);
    EXPECT_EQ(WalkCatalogSearch(block), FM::catChangedErr);
    EXPECT_EQ(block.actualCount, 0);
    // The same block is passed again untouched: the change was reported once and the walk can go
    // on from where it stood.
    EXPECT_EQ(WalkCatalogSearch(block), FM::noErr);
    EXPECT_EQ(block.actualCount, 1);
}

TEST_F(CatalogSearchTest, NewSearchOrAnotherVolumeStartsAgain) {
    TestVolume other;
    other.Folder().WriteFile("take9.wav", "x");
    std::vector<FM::FSSpec> one(1);
    int32_t matches = 0;
    ASSERT_EQ(SearchByName({}, vol.Ref(), "take", one, matches, true, true), FM::noErr);
    const std::string first = one[0].name;
    // Asking for a new search drops the saved position, so the same file comes first again instead
    // of the next match.
    ASSERT_EQ(SearchByName({}, vol.Ref(), "take", one, matches, true, true), FM::noErr);
    EXPECT_EQ(one[0].name, first);
    // Continuing is asked for, but the saved position belongs to the other volume. It must not be
    // used here, and the search begins at this volume's root.
    ASSERT_EQ(SearchByName({}, other.Ref(), "take", one, matches, false, true), FM::noErr);
    EXPECT_EQ(one[0], (FM::FSSpec{other.Ref(), FM::kRootFolderID, "take9.wav"}));
    EXPECT_EQ(SearchByName({}, other.Ref(), "take", one, matches, false, true), FM::eofErr);
    EXPECT_EQ(matches, 0);
    // An unknown volume: no matches.
    matches = 5;
    // The count was preset to 5: clearing it on an error keeps a caller that loops over the
    // matches from reading old entries.
    EXPECT_EQ(SearchByName({}, 12345, "take", one, matches, false, true), FM::nsvErr);
    EXPECT_EQ(matches, 0);
}

TEST_F(CatalogSearchTest, ATimeLimitEndsACallWithItsPositionKept) {
    // A limit that has passed after the first entry looked at: every call
    // makes progress and the walk still ends.
    std::vector<FM::FSSpec> room(10);
    // Ten places for nine items: the array never fills, so a call that stops early does so because
    // of the time limit.
    CatalogSearchBlock block = NameBlock(room, "");
    block.searchTimeMs = 1;
    std::multiset<std::string> seen;
    FM::OSErr err = FM::noErr;
    int calls = 0;
    // Ends at the first result other than noErr. A call cut short by the limit must therefore
    // return noErr, even with few matches or none, and a short count does not mean the end.
    while (err == FM::noErr && calls < 100) {
        err = WalkCatalogSearch(block);
        for (int32_t i = 0; i < block.actualCount; ++i) seen.insert(room[size_t(i)].name);
        ++calls;
    }
    EXPECT_EQ(err, FM::eofErr);
    // 5 files and 4 folders, each once.
    EXPECT_EQ(seen.size(), 9u);
    // Nine entries in the multiset and nine different names together show that nothing was missed
    // or handed out twice.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 9u);
    // At the end the position is back at its default value, which is also the one that starts a
    // walk.
    EXPECT_EQ(block.position, CatalogPosition{});

    SearchTimer timer;
    // Called directly, so the flag is checked without waiting for a real timer to run out.
    SearchTimeOut(timer);
    EXPECT_TRUE(timer.timedOut);
}

TEST_F(CatalogSearchTest, CriteriaItCannotTestOrAPositionItDidNotGive) {
    std::vector<FM::FSSpec> one(1);
    CatalogSearchBlock block = NameBlock(one, "");
    block.searchBits = kSearchAll + 1;
    EXPECT_EQ(WalkCatalogSearch(block), FM::paramErr);
    // A name cannot be tested as a part and as a whole at once. CatSearchCompat has to refuse the
    // pair just as the walk refuses bad criteria.
    block.searchBits = kSearchPartialName | kSearchFullName;
    EXPECT_EQ(CatSearchCompat(block), FM::paramErr);
    block.searchBits = kSearchPartialName;
    // Without room for a match the walk could never hand anything out, so this is an error and not
    // an empty result.
    block.matches = {};
    EXPECT_EQ(WalkCatalogSearch(block), FM::paramErr);
    block.matches = one;
    // These numbers come from no walk. A position has to be the default one or one that an earlier
    // call left in the block.
    block.position = CatalogPosition{1, 999999, FM::kRootFolderID, 1, 0};
    EXPECT_EQ(WalkCatalogSearch(block), FM::paramErr);
    // A position of a walk on another volume.
    TestVolume other;
    block.position = {};
    block.info1.name = "take";
    // This call leaves a genuine position in the block, so that the next one fails because of the
    // volume alone.
    ASSERT_EQ(WalkCatalogSearch(block), FM::noErr);
    block.volume = other.Ref();
    EXPECT_EQ(WalkCatalogSearch(block), FM::paramErr);
    block.volume = 12345;
    // The position still belongs to the first volume, yet the unknown volume is the error
    // reported: it is checked first.
    EXPECT_EQ(WalkCatalogSearch(block), FM::nsvErr);
}

TEST_F(CatalogSearchTest, AnErrorOfTheWalkDropsThePosition) {
    std::vector<FM::FSSpec> one(1);
    int32_t matches = 0;
    ASSERT_EQ(SearchByName({}, vol.Ref(), "take", one, matches, true, true), FM::noErr);
    // Armed after the first match, so the failure hits the call that continues the search, at its
    // first catalog access.
    FM::FailNthCall(FM::Op::Catalog, 1, FM::ioErr);
    EXPECT_EQ(SearchByName({}, vol.Ref(), "take", one, matches, false, true), FM::ioErr);
    EXPECT_EQ(matches, 0);
    // The next one starts from the beginning.
    const std::string first = [&] {
        std::vector<FM::FSSpec> s(1);
        int32_t m = 0;
        SearchByName({}, vol.Ref(), "take", s, m, true, true);
        return s[0].name;
    }();
    ASSERT_EQ(SearchByName({}, vol.Ref(), "take", one, matches, true, true), FM::noErr);
    EXPECT_EQ(one[0].name, first);
}

// One row of the criteria table, tried on a file and on a folder with the same block.
struct MatchCase {
    const char* what;
    uint32_t bits;
    // Fills the two halves of the criteria. For attributes and Finder information the first holds
    // the wanted bits and the second the mask; for lengths, dates and parent IDs they are the
    // lower and upper ends of a range that includes both. Names use the first half alone.
    std::function<void(CatalogSearchInfo&, CatalogSearchInfo&)> set;
    bool file;    // the file matches
    bool folder;  // the folder matches
};

TEST_F(CatalogSearchTest, MatchCatalogEntryTable) {
    // Built by hand, since matching needs just the entry and no walk. The values sit at the edges
    // of the ranges below.
    FM::CatalogEntry file;
    file.name = "Take.WAV";
    file.parentID = 20;
    file.dataSize = 5000;
    file.locked = true;
    file.modDate = 1000000000;
    file.finderInfo[0] = 'W';
    file.finderInfo[8] = 0x40;
    FM::CatalogEntry folder;
    // Holds "tak" but is not "take.wav", which separates the search for a part from the one for a
    // whole name.
    folder.name = "TAKES";
    folder.isFolder = true;
    folder.folderID = 30;
    folder.parentID = 2;
    folder.modDate = 1200000000;
    const MatchCase cases[] = {
        {"no criteria", 0, [](auto&, auto&) {}, true, true},
        {"part of the name", kSearchPartialName, [](auto& v, auto&) { v.name = "tak"; }, true, true},
        {"part not there", kSearchPartialName, [](auto& v, auto&) { v.name = "wave"; }, false, false},
        {"whole name", kSearchFullName, [](auto& v, auto&) { v.name = "take.wav"; }, true, false},
        {"folders only", kSearchAttributes,
         [](auto& v, auto& m) {
             v.attributes = kAttributeFolder;
             m.attributes = kAttributeFolder;
         },
         false, true},
        {"locked only", kSearchAttributes,
         [](auto& v, auto& m) {
             v.attributes = kAttributeLocked;
             m.attributes = kAttributeLocked;
         },
         true, false},
        {"invisible flag", kSearchFinderInfo,
         [](auto& v, auto& m) {
             v.finderInfo[8] = 0x40;
             m.finderInfo[8] = 0x40;
         },
         true, false},
        {"type under a mask", kSearchFinderInfo,
         [](auto& v, auto& m) {
             v.finderInfo[0] = 'W';
             // The mask covers the first byte only. The other bytes have a zero mask and are not
             // compared, so "W" alone decides.
             m.finderInfo[0] = 0xFF;
         },
         true, false},
        {"data length in range", kSearchDataLength,
         [](auto& v, auto& m) {
             // 5000 is exactly the file's size: the lower end counts as inside.
             v.dataLength = 5000;
             m.dataLength = 6000;
         },
         true, false},  // lengths are the files' alone
        {"data length out of range", kSearchDataLength,
         [](auto& v, auto& m) {
             v.dataLength = 0;
             // The upper end lies one byte below the file's 5000.
             m.dataLength = 4999;
         },
         false, false},
        {"no resource fork", kSearchResourceLength,
         [](auto& v, auto& m) {
             v.resourceLength = 0;
             // From 0 to 0 accepts an empty fork alone. The folder still fails, since length
             // criteria do not fit folders.
             m.resourceLength = 0;
         },
         true, false},
        {"dates", kSearchModDate,
         [](auto& v, auto& m) {
             // The folder's 1200000000 lies between the two ends, the file's 1000000000 below the
             // lower one.
             v.modDate = 1100000000;
             m.modDate = 1300000000;
         },
         false, true},
        {"parent", kSearchParentID,
         [](auto& v, auto& m) {
             v.parentID = 10;
             // The file's parent, 20, equals the upper end and is inside; the folder's parent, 2,
             // is below 10.
             m.parentID = 20;
         },
         true, false},
        {"negated", kSearchParentID | kSearchNegate,
         [](auto& v, auto& m) {
             // The same range as in the row before: negation turns both answers round.
             v.parentID = 10;
             m.parentID = 20;
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FM::FSSpec> room(2);
        CatalogSearchBlock block;
        block.matches = room;
        block.searchBits = c.bits;
        c.set(block.info1, block.info2);
        EXPECT_EQ(MatchCatalogEntry(file, vol.Ref(), block), c.file);
        EXPECT_EQ(MatchCatalogEntry(folder, vol.Ref(), block), c.folder);
        // Both calls share the block, and the count goes up with each match, so it ends at 0, 1 or
        // 2.
        EXPECT_EQ(block.actualCount, int32_t(c.file) + int32_t(c.folder));
        if (c.file) {
            // A match is handed out as the entry's parent ID and name, on the volume given to the
            // call.
            EXPECT_EQ(room[0], (FM::FSSpec{vol.Ref(), 20, "Take.WAV"}));
        }
    }
}

TEST_F(CatalogSearchTest, ALongNameIsHandedOutWhole) {
    // 104 characters, more than the 63 that the name field of a classic FSSpec holds.
    const std::string longName = std::string(100, 'n') + ".wav";
    Make(":" + longName, kWave, kQvwc);
    std::vector<FM::FSSpec> room(1);
    int32_t matches = 0;
    ASSERT_EQ(SearchByName({}, vol.Ref(), longName, room, matches, true, false), FM::noErr);
    ASSERT_EQ(matches, 1);
    EXPECT_EQ(room[0].name, longName);
    EXPECT_EQ(Checked(room[0]), longName);
    // A full array leaves nothing behind it.
    CatalogSearchBlock block;
    // The count already equals the size of the array, so there is no place left.
    block.matches = room;
    block.actualCount = 1;
    FM::CatalogEntry entry;
    entry.name = "x";
    // The answer tells whether the entry fits the criteria, not whether it was stored: it is true
    // here, while the count stays at 1.
    EXPECT_TRUE(MatchCatalogEntry(entry, vol.Ref(), block));
    EXPECT_EQ(block.actualCount, 1);
}

}  // namespace
