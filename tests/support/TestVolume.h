#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/filemanager/FileManager.h"
#include "support/TempFolder.h"

namespace QVTest {

class FatMount;

// A temporary folder declared as a volume of the File Manager: read-only
// (a locked card), with a capacity (a full card), unable to lengthen a file
// by truncation (as a FUSE FAT driver) or a real FAT file system mounted
// with fusefat when asked. The volume is dropped, the FAT file system
// unmounted and the folder removed on destruction.
class TestVolume {
public:
    struct Options {
        std::string name;  // empty: the folder's unique name
        bool readOnly = false;
        std::optional<uint64_t> capacity;
        bool refusesGrowingTruncate = false;  // a host such as a FUSE FAT driver
        bool fat = false;                     // mount a fresh FAT file system on the folder
    };

    TestVolume() : TestVolume(Options{}) {}
    explicit TestVolume(const Options& options);
    ~TestVolume();
    TestVolume(const TestVolume&) = delete;
    TestVolume& operator=(const TestVolume&) = delete;

    FM::VolumeRef Ref() const { return mRef; }
    const TempFolder& Folder() const { return mFolder; }
    // The volume's name, with which its full paths begin.
    std::string Name() const;
    // Why a FAT volume has no FAT file system (see QV_REQUIRE_FAT); empty
    // when it has one, or when none was asked for.
    std::string FatProblem() const;
    // For a FAT volume: FatMount::CheckAndRemount.
    std::string CheckFat() const;

private:
    TempFolder mFolder;
    std::unique_ptr<FatMount> mFat;  // goes before the folder
    FM::VolumeRef mRef = 0;
};

}  // namespace QVTest
