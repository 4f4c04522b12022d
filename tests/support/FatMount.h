#pragma once

// A small FAT file system, as on a recorder's card, mounted with fusefat on
// an empty folder: a fresh image made with mkfs.vfat beside the folder,
// unmounted by its mount point and removed on destruction. Mounts that a
// crashed earlier run left behind are unmounted before a new one is made.
//
// FUSE FAT drivers refuse to lengthen a file by ftruncate and do not zero
// the gap that a write beyond the end skips, which the kernel's FAT driver
// does: tests on this mount show that the card library needs neither.
//
// fusefat runs in the foreground as a child of the test: it writes the
// clusters that deleted files free to the image only as it ends, after the
// unmount has returned, so an unmount waits for its end before the image
// is checked or mounted again.

#include <memory>
#include <string>

#include "support/BackgroundProcess.h"
#include "support/Requirements.h"

namespace QVTest {

class FatMount {
public:
    explicit FatMount(const std::string& mountPoint);
    ~FatMount();
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    bool Mounted() const { return mMounted; }
    // Why the file system is not mounted; empty when it is.
    const std::string& Problem() const { return mProblem; }

    // Unmounts, checks the image with `fsck.vfat -n` and mounts it again:
    // what the card holds, past every cache of the driver and the kernel.
    // Empty when the file system is sound and mounted again; otherwise what
    // is wrong. No file may be open on the mount.
    std::string CheckAndRemount();

    // The fusefat process serving the mount, for a test that holds it up;
    // 0 when not mounted.
    pid_t DaemonPid() const { return mDaemon ? mDaemon->Pid() : 0; }

private:
    void Fail(const std::string& what);
    std::string Mount();
    // Empty once fusefat has ended and the image holds all it wrote.
    std::string Unmount();

    std::string mMountPoint;
    std::string mImage;
    std::string mSource;
    std::string mFusefat;
    std::unique_ptr<BackgroundProcess> mDaemon;
    bool mMounted = false;
    std::string mProblem;
};

}  // namespace QVTest

// A test that needs a FAT mount and has none fails under CI and is skipped
// elsewhere (support/Requirements.h).
#define QV_REQUIRE_FAT(problem) QV_REQUIRE_ENVIRONMENT(problem)
