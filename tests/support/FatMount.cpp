#include "support/FatMount.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/filemanager/FileManager.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"

namespace QVTest {

namespace {

// FAT16 with 32 KiB clusters, as on a memory card: fusefat misplaces reads
// and writes within a cluster, and small clusters hide much of that. The
// image is sparse, so it costs little of its size on the disk.
constexpr uint64_t kImageBytes = 256ull << 20;
constexpr const char* kSectorsPerCluster = "64";
// The mount's source names the process that made it, so that a later run
// can tell a stale mount from one of a test running beside it.
constexpr const char* kSourcePrefix = "qvtest-fat-";
// Beside the mount point: the image, and fusefat's output and its errors.
constexpr const char* kImageSuffix = ".img";
constexpr const char* kLogSuffix = ".fusefat";
constexpr const char* kErrorLogSuffix = ".fusefat.err";
// How long fusefat may take to mount the image, or to end after the unmount.
constexpr std::chrono::seconds kDaemonTimeout{20};

// A tool by name: on PATH, or in the system folders that a user's PATH
// may lack (mkfs.vfat lives in /usr/sbin).
std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

struct MountEntry {
    std::string mountPoint;
    std::string source;
};

std::vector<MountEntry> Mounts() {
    std::vector<MountEntry> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        std::istringstream ls(line);
        std::string id, parent, devno, root, mountPoint, options, field, fsType, source;
        if (!(ls >> id >> parent >> devno >> root >> mountPoint >> options)) continue;
        while (ls >> field && field != "-") {
        }
        ls >> fsType >> source;
        mounts.push_back({FM::UnescapeMountField(mountPoint), FM::UnescapeMountField(source)});
    }
    return mounts;
}

std::string Canonical(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

bool IsMountedHere(const std::string& mountPoint, const std::string& source) {
    for (const MountEntry& m : Mounts())
        if (m.mountPoint == mountPoint && m.source == source) return true;
    return false;
}

// Waits until the mount is there, or fusefat has ended or the time is up. A
// change of the mount table wakes a poll of /proc/self/mountinfo; whether
// fusefat still runs is looked at every tenth of a second.
bool WaitForMount(const std::string& mountPoint, const std::string& source, BackgroundProcess& daemon) {
    const int table = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    const auto end = std::chrono::steady_clock::now() + kDaemonTimeout;
    bool mounted = false;
    while (!(mounted = IsMountedHere(mountPoint, source)) && !daemon.Wait(std::chrono::milliseconds(0)) &&
           std::chrono::steady_clock::now() < end) {
        pollfd changed{table, POLLPRI, 0};
        poll(&changed, 1, 100);
    }
    if (table >= 0) close(table);
    return mounted;
}

void RemoveFiles(const std::string& mountPoint) {
    std::error_code ignored;
    for (const char* suffix : {kImageSuffix, kLogSuffix, kErrorLogSuffix})
        std::filesystem::remove(mountPoint + suffix, ignored);
}

void UnmountAt(const std::string& mountPoint, bool lazy) {
    std::vector<std::string> argv = {FindTool("fusermount"), "-u"};
    if (lazy) argv.push_back("-z");
    argv.push_back(mountPoint);
    RunTool(argv);
}

// Unmounts what a test process that has died left mounted, and removes its
// image and mount point.
void SweepStaleMounts() {
    for (const MountEntry& m : Mounts()) {
        if (m.source.rfind(kSourcePrefix, 0) != 0) continue;
        const long pid = std::strtol(m.source.c_str() + std::char_traits<char>::length(kSourcePrefix), nullptr, 10);
        if (pid <= 0 || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        UnmountAt(m.mountPoint, true);
        RemoveFiles(m.mountPoint);
        RemoveTree(m.mountPoint);
    }
}

}  // namespace

FatMount::FatMount(const std::string& mountPoint) : mMountPoint(Canonical(mountPoint)) {
    mImage = mMountPoint + kImageSuffix;
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        Fail("/dev/fuse is missing or not usable");
        return;
    }
    const std::string mkfs = FindTool("mkfs.vfat");
    const std::string fusefat = FindTool("fusefat");
    if (mkfs.empty() || fusefat.empty() || FindTool("fusermount").empty()) {
        Fail("mkfs.vfat, fusefat or fusermount is not installed");
        return;
    }
    SweepStaleMounts();

    { std::ofstream image(mImage, std::ios::binary | std::ios::trunc); }
    std::error_code error;
    std::filesystem::resize_file(mImage, kImageBytes, error);
    if (error) {
        Fail("cannot make the image " + mImage + ": " + error.message());
        return;
    }
    const ToolResult made = RunTool({mkfs, "-F", "16", "-s", kSectorsPerCluster, "-n", "QVCARD", mImage});
    if (made.exitCode != 0) {
        Fail("mkfs.vfat failed: " + made.err);
        return;
    }
    mSource = kSourcePrefix + std::to_string(getpid());
    mFusefat = fusefat;
    if (const std::string problem = Mount(); !problem.empty()) Fail(problem);
}

FatMount::~FatMount() {
    Unmount();
    RemoveFiles(mMountPoint);
}

std::string FatMount::Mount() {
    BackgroundProcess::Options options;
    options.outputPath = mMountPoint + kLogSuffix;
    mDaemon = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{mFusefat, "-f", "-o", "rw+,fsname=" + mSource, mImage, mMountPoint}, options);
    if (!mDaemon->Started() || !WaitForMount(mMountPoint, mSource, *mDaemon)) {
        if (IsMountedHere(mMountPoint, mSource)) UnmountAt(mMountPoint, true);
        const std::string problem = "fusefat could not mount the image: " + mDaemon->ErrorOutput();
        mDaemon.reset();
        return problem;
    }
    mMounted = true;
    return {};
}

std::string FatMount::Unmount() {
    if (!mMounted) return {};
    mMounted = false;
    // A file left open keeps the mount busy for a moment at most; a lazy
    // unmount takes it away in any case.
    for (int attempt = 0; attempt < 20 && IsMountedHere(mMountPoint, mSource); ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        UnmountAt(mMountPoint, false);
    }
    if (IsMountedHere(mMountPoint, mSource)) UnmountAt(mMountPoint, true);
    // The unmount returns before fusefat has written what it still holds;
    // it has once it ends.
    const std::optional<int> exit = mDaemon->Wait(kDaemonTimeout);
    std::string problem;
    if (!exit)
        problem = "fusefat did not end after the unmount";
    else if (*exit != 0)
        problem = "fusefat ended with exit code " + std::to_string(*exit) + ": " + mDaemon->ErrorOutput();
    mDaemon.reset();
    return problem;
}

std::string FatMount::CheckAndRemount() {
    if (!mMounted) return mProblem.empty() ? "the FAT file system is not mounted" : mProblem;
    std::string problem = Unmount();
    auto add = [&problem](const std::string& more) { problem += (problem.empty() ? "" : "\n") + more; };
    const ToolResult checked = RunTool({FindTool("fsck.vfat"), "-n", mImage});
    if (checked.exitCode != 0)
        add("fsck.vfat -n finds the FAT file system damaged (exit " + std::to_string(checked.exitCode) + "):\n" +
            checked.out + checked.err);
    if (std::string notMounted = Mount(); !notMounted.empty()) add(notMounted);
    return problem;
}

void FatMount::Fail(const std::string& what) {
    mProblem = "no FAT file system to test on: " + what +
               " (the tests on FAT need /dev/fuse, fusefat and mkfs.vfat; make test installs fusefat and "
               "dosfstools)";
    RemoveFiles(mMountPoint);
}

}  // namespace QVTest
