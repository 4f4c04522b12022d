#pragma once

#include <optional>
#include <string>

#include "platform/filemanager/FileManager.h"
#include "support/TempFolder.h"

namespace QVTest {

// A temporary folder declared as a volume of the File Manager: read-only
// (a locked card), with a capacity (a full card) or unable to lengthen a
// file by truncation (a card on a FUSE FAT mount) when asked. The volume is
// dropped and the folder removed on destruction.
class TestVolume {
public:
    struct Options {
        std::string name;  // empty: the folder's unique name
        bool readOnly = false;
        std::optional<uint64_t> capacity;
        bool refusesGrowingTruncate = false;  // a host such as a FUSE FAT driver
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

private:
    TempFolder mFolder;
    FM::VolumeRef mRef = 0;
};

}  // namespace QVTest
