// Copying a file by path: the whole data, type and creator, never onto
// itself, and no half target whatever platform call fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fileaccess/FileCopy.h"
#include "support/TestVolume.h"

using QVTest::Bytes;
using QVTest::TestVolume;

namespace {

// Copies a 5000-byte file through QVLib::CopyFile and checks the target's data, type and creator,
// or that nothing half done remains after a failure. Most tests go through Copy, whose source is
// the file made by SetUp. The last test first counts the platform calls of a good copy, then
// repeats the copy once for each of them with that call failing. TearDown checks after each test
// that no fork was left open.
class FileCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        FM::ResetTestSeams();
        // Three pieces of the copy and three windows of the streams.
        source = QVTest::PatternBytes(5000);
        vol.Folder().WriteFile("Songs/take.wav", source);
        FM::FSSpec spec;
        ASSERT_EQ(FM::MakeFSSpec(vol.Ref(), FM::kRootFolderID, ":Songs:take.wav", spec), FM::noErr);
        FM::FinderInfo info{};
        // The first four bytes are the type and the next four the creator, the two values that
        // ExpectTypeAndCreator looks for in a target.
        std::copy_n("WAVEQVWC", 8, info.begin());
        info[8] = 0x40;
        ASSERT_EQ(FM::SetFinderInfo(spec, info), FM::noErr);
    }
    void TearDown() override {
        FM::ResetTestSeams();
        EXPECT_EQ(FM::OpenForkCount(), 0);
    }
    // The target comes before the source, as in CopyFile itself.
    bool Copy(const char* target) { return QVLib::CopyFile(vol.Ref(), target, vol.Ref(), ":Songs:take.wav"); }
    void ExpectTypeAndCreator(const std::string& path) {
        FM::FSSpec spec;
        ASSERT_EQ(FM::MakeFSSpec(vol.Ref(), FM::kRootFolderID, path, spec), FM::noErr);
        FM::FourCC type = 0, creator = 0;
        ASSERT_EQ(FM::GetFileTypeCreator(spec, type, creator), FM::noErr);
        EXPECT_EQ(type, FM::FourCharCode("WAVE"));
        EXPECT_EQ(creator, FM::FourCharCode("QVWC"));
    }

    TestVolume vol;
    Bytes source;
};

TEST_F(FileCopyTest, CopiesTheDataWithTypeAndCreator) {
    ASSERT_TRUE(Copy(":copy.wav"));
    EXPECT_EQ(vol.Folder().ReadFile("copy.wav"), source);
    ExpectTypeAndCreator(":copy.wav");

    // A longer target is emptied first and takes the source's type and creator.
    vol.Folder().WriteFile("old.bin", QVTest::PatternBytes(9000));
    // The old target had 9000 bytes. Writing 5000 over it without emptying it first would leave
    // 4000 old bytes at the end.
    ASSERT_TRUE(Copy(":old.bin"));
    EXPECT_EQ(vol.Folder().ReadFile("old.bin"), source);
    ExpectTypeAndCreator(":old.bin");

    // An empty file, and onto another volume.
    vol.Folder().WriteFile("empty", "");
    TestVolume other;
    // With no data to write the copy still has to create the target and report success.
    EXPECT_TRUE(QVLib::CopyFile(other.Ref(), ":e", vol.Ref(), ":empty"));
    EXPECT_EQ(other.Folder().ReadFile("e"), Bytes{});
    EXPECT_TRUE(QVLib::CopyFile(other.Ref(), ":t.wav", vol.Ref(), ":Songs:take.wav"));
    EXPECT_EQ(other.Folder().ReadFile("t.wav"), source);
}

TEST_F(FileCopyTest, NeverOntoItself) {
    ASSERT_EQ(symlink("take.wav", vol.Folder().HostPath("Songs/link.wav").c_str()), 0);
    ASSERT_EQ(link(vol.Folder().HostPath("Songs/take.wav").c_str(), vol.Folder().HostPath("hard.wav").c_str()), 0);
    // The same path, other case, a symbolic link and a hard link all lead to one file, so
    // comparing the paths as text would not be enough. The refusal must come before the target is
    // emptied, as that would destroy the source.
    for (const char* target : {":Songs:take.wav", ":SONGS:TAKE.WAV", ":Songs:link.wav", ":hard.wav"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(Copy(target));
        EXPECT_EQ(vol.Folder().ReadFile("Songs/take.wav"), source);
    }
}

TEST_F(FileCopyTest, NothingIsCreatedWhenTheSourceOrTheFolderIsMissing) {
    EXPECT_FALSE(QVLib::CopyFile(vol.Ref(), ":copy.wav", vol.Ref(), ":Songs:missing.wav"));
    // A missing source has to be noticed before the target is created, or an empty file would stay
    // behind.
    EXPECT_FALSE(vol.Folder().Exists("copy.wav"));
    EXPECT_FALSE(Copy(":Nowhere:copy.wav"));
    EXPECT_FALSE(vol.Folder().Exists("Nowhere"));
    EXPECT_FALSE(QVLib::CopyFile(vol.Ref(), ":copy.wav", vol.Ref(), ":Songs"));  // a folder is no source
    EXPECT_FALSE(vol.Folder().Exists("copy.wav"));
}

TEST_F(FileCopyTest, AFullCardLeavesNoHalfTarget) {
    // Room for 3000 of the 5000 bytes: the copy fails after the target exists and has to remove it
    // again.
    TestVolume small({.name = "", .readOnly = false, .capacity = 3000});
    EXPECT_FALSE(QVLib::CopyFile(small.Ref(), ":copy.wav", vol.Ref(), ":Songs:take.wav"));
    EXPECT_FALSE(small.Folder().Exists("copy.wav"));
}

TEST_F(FileCopyTest, AFaultAtEveryPlatformCallLeavesNoHalfTarget) {
    for (bool existed : {false, true}) {
        // Restores the same start before each run, since the run before may have replaced or
        // deleted the target.
        auto prepare = [&] {
            if (existed)
                vol.Folder().WriteFile("copy.wav", "old target");
            else
                QVTest::RemoveTree(vol.Folder().HostPath("copy.wav"));
        };
        prepare();
        FM::ResetTestSeams();
        ASSERT_TRUE(Copy(":copy.wav"));
        // Kept as a copy, because the counters are reset below. It gives the number of calls of
        // each kind, and so the range of n to fail.
        const FM::CallCounters calls = FM::Counters();
        // With at least two writes, one of the failures comes after part of the data is already in
        // the target.
        EXPECT_GE(calls[FM::Op::Write], 2u);
        uint64_t failures = 0;
        for (size_t op = 0; op < size_t(FM::Op::Count); ++op) {
            for (uint64_t n = 1; n <= calls.byOp[op]; ++n) {
                SCOPED_TRACE(std::string(existed ? "existing" : "new") + " target, op " + std::to_string(op) +
                             " call " + std::to_string(n));
                prepare();
                // Sets the counters back to zero, so that n counts from the start of the copy that
                // follows.
                FM::ResetTestSeams();
                FM::FailNthCall(FM::Op(op), n, FM::ioErr);
                const bool ok = Copy(":copy.wav");
                // Disarms a failure that was not reached, which could otherwise hit the checks
                // below.
                FM::ResetTestSeams();
                ASSERT_EQ(FM::OpenForkCount(), 0);
                EXPECT_EQ(vol.Folder().ReadFile("Songs/take.wav"), source);
                if (ok) {
                    EXPECT_EQ(vol.Folder().ReadFile("copy.wav"), source) << "a success that is no copy";
                    ExpectTypeAndCreator(":copy.wav");
                } else if (!existed) {
                    EXPECT_FALSE(vol.Folder().Exists("copy.wav")) << "a half target was left";
                } else {
                    // A target that existed before must still be there, but its contents are not
                    // checked: it may have been emptied before the failure.
                    EXPECT_TRUE(vol.Folder().Exists("copy.wav"));
                }
                // Every write and the target's close (the first) are checked.
                if (FM::Op(op) == FM::Op::Write || (FM::Op(op) == FM::Op::Close && n == 1)) {
                    EXPECT_FALSE(ok);
                }
                // Adds 1 for a copy that failed and 0 for one that succeeded in spite of the
                // failing call.
                failures += !ok;
            }
        }
        // Most calls matter; those whose outcome is not examined may fail unnoticed.
        EXPECT_GT(failures, calls.total / 2);
    }
}

}  // namespace
