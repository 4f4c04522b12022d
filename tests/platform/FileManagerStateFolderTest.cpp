// The program's state folder: where it lies, how it is made, and that it is
// a volume no listing, name or host path leads to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/filemanager/FileManager.h"
#include "support/TempFolder.h"

using namespace FM;
using QVTest::TempFolder;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Keeps the name pointer without copying the text, so the name must outlive the object; the
    // string literals passed here do. A null value unsets the variable, which is not the same as
    // setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : mName(name) {
        // The old value is copied before the change, because setenv or unsetenv may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv(name)) mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // An empty mOld means the variable did not exist before, so it is removed again rather than
    // left behind as an empty string.
    ~ScopedEnv() {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    const char* mName;
    std::optional<std::string> mOld;
};

// Returns the permission bits with set-id and sticky bits but without the file type, so a folder
// made private gives exactly 0700. A path that cannot be examined gives 0, which fails such a
// comparison.
unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

class FileManagerStateFolderTest : public testing::Test {
protected:
    // Counters and armed faults belong to the process, not to a fixture object. Resetting on both
    // sides keeps a fault that one test armed but did not use up from hitting the next test.
    void SetUp() override { ResetTestSeams(); }
    void TearDown() override { ResetTestSeams(); }
};

TEST_F(FileManagerStateFolderTest, LiesInTheStateHomeOrUnderTheHomeFolder) {
    struct Case {
        const char* name;
        const char* stateHome;  // null: unset
        bool inHome;            // stateHome is taken inside the home folder
        const char* expected;   // inside the home folder
    };
    const Case cases[] = {
        {"XDG_STATE_HOME", "state", true, "state/qv-test"},
        {"unset", nullptr, false, ".local/state/qv-test"},
        {"empty", "", false, ".local/state/qv-test"},
        // A relative path is no valid base folder.
        {"relative", "relative/state", false, ".local/state/qv-test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the two ScopedEnv objects and so destroyed after them: the variables
        // have their old values back before the folder goes.
        TempFolder home;
        ScopedEnv homeVar("HOME", home.Path().c_str());
        const std::string stateHome =
            c.inHome ? home.HostPath(c.stateHome) : std::string(c.stateHome ? c.stateHome : "");
        // The null check is repeated here because stateHome is an empty string both for "unset"
        // and for "empty"; only a null pointer makes ScopedEnv unset the variable.
        ScopedEnv stateVar("XDG_STATE_HOME", c.stateHome ? stateHome.c_str() : nullptr);
        VolumeRef volume = 0;
        EXPECT_EQ(FindStateFolder("qv-test", false, volume), fnfErr);

        ASSERT_EQ(FindStateFolder("qv-test", true, volume), noErr);
        EXPECT_EQ(ModeOf(home.HostPath(c.expected)), 0700u);
        VolumeRef again = 0;
        ASSERT_EQ(FindStateFolder("qv-test", false, again), noErr);
        EXPECT_EQ(again, volume);

        // Its root folder is the state folder itself.
        FSSpec spec;
        // fnfErr still fills in the spec when just the leaf is missing, which is what lets
        // CreateFile use it on the next line.
        EXPECT_EQ(MakeFSSpec(volume, kRootFolderID, "record", spec), fnfErr);
        ASSERT_EQ(CreateFile(spec, 0, 0), noErr);
        EXPECT_TRUE(home.Exists(std::string(c.expected) + "/record"));
        EXPECT_EQ(SyncFolder(volume, kRootFolderID), noErr);
        EXPECT_EQ(DeleteItem(spec), noErr);
    }
}

TEST_F(FileManagerStateFolderTest, IsNeverOfferedAsAVolume) {
    TempFolder home;
    ScopedEnv stateVar("XDG_STATE_HOME", home.Path().c_str());
    VolumeRef volume = 0;
    ASSERT_EQ(FindStateFolder("qv-test", true, volume), noErr);
    home.WriteFile("qv-test/inside", "x");

    VolumeInfo info;
    for (int i = 1; GetIndexedVolume(i, info) == noErr; ++i) EXPECT_NE(info.vRefNum, volume);
    VolumeRef found = 0;
    EXPECT_EQ(FindVolumeByName("qv-test", found), nsvErr);
    std::string fullPath;
    // The conversion may succeed through another volume that contains the temporary folder, such
    // as the one at the host's root. What is ruled out is that it answers with the state folder's
    // own reference.
    if (HostPathToFullPath(home.HostPath("qv-test/inside"), found, fullPath) == noErr) {
        EXPECT_NE(found, volume);
    }
    ASSERT_EQ(GetVolumeInfo(volume, info), noErr);
    EXPECT_EQ(info.hostPath, home.Path() + "/qv-test");
}

TEST_F(FileManagerStateFolderTest, RefusesWhatCannotBeTheFolder) {
    TempFolder home;
    home.WriteFile("file", "not a folder");
    struct Case {
        const char* name;
        std::string stateHome;
        const char* program;
        OSErr result;
    };
    const Case cases[] = {
        {"program name with a slash", home.Path(), "a/b", paramErr},
        {"program name ..", home.Path(), "..", paramErr},
        {"empty program name", home.Path(), "", paramErr},
        {"a file in the way", home.HostPath("file"), "qv-test", dirNFErr},
        {"a file of the name", home.Path(), "file", dirNFErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv stateVar("XDG_STATE_HOME", c.stateHome.c_str());
        VolumeRef volume = 0;
        EXPECT_EQ(FindStateFolder(c.program, true, volume), c.result);
    }
}

TEST_F(FileManagerStateFolderTest, FolderSyncIsASyncCallThatFaultsCanFail) {
    TempFolder home;
    ScopedEnv stateVar("XDG_STATE_HOME", home.Path().c_str());
    VolumeRef volume = 0;
    ASSERT_EQ(FindStateFolder("qv-test", true, volume), noErr);
    EXPECT_EQ(SyncFolder(volume, 12345), dirNFErr);
    // The count starts when the fault is armed: the SyncFolder call above has already been
    // counted, yet 1 means the next sync. Both calls count, the one with an unknown folder and the
    // one made to fail, hence 2 below.
    FailNthCall(Op::Sync, 1, ioErr);
    EXPECT_EQ(SyncFolder(volume, kRootFolderID), ioErr);
    EXPECT_EQ(Counters()[Op::Sync], 2u);
    FailNthCall(Op::Volume, 1, ioErr);
    EXPECT_EQ(FindStateFolder("qv-test", false, volume), ioErr);
}

}  // namespace
