#pragma once

// The File Manager: every file and volume operation of the converter goes
// through these functions, so that tests can count calls and inject faults.
//
// It presents a case-insensitive, case-preserving card filesystem on top of
// any Linux filesystem:
// - Volumes are the mounted filesystems a desktop user sees ("/", and mounts
//   under /media, /run/media and /mnt) plus folders declared as volumes.
//   Each has a reference number -1, -2, ... in order of first sight, never 0
//   and never reused within a run.
// - Items are named by (volume, folder ID, name or colon path). Folder ID 2 is
//   the volume's root folder, 1 its parent. Paths follow the File Manager's
//   rules: ":A:B" leads down from the given folder, each extra ':' goes one
//   level up (never above the root), "Vol:A" is a full path whose first
//   element is a volume name, a name without ':' is an item of the folder.
//   A '/' in a name stands for ':' in the host name and back.
// - Every name element is looked up by its exact name first, then ignoring
//   ASCII case. ".", "..", names holding NUL, names over 255 bytes and paths
//   over 255 bytes are bad names: nothing ever leaves the volume's folder.
//
// The functions are not thread-safe: the converter uses them from one thread.
// Results are OSErr codes: 0 success, negative a failure.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filemanager/FileManagerTypes.h"

namespace FM {

// ---------------------------------------------------------------- volumes

struct VolumeInfo {
    VolumeRef vRefNum = 0;
    std::string name;      // UTF-8, the host's ':' shown as '/'
    std::string hostPath;  // the mount point or declared folder
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    uint32_t blockSize = 0;       // the host's fundamental block size
    uint32_t fileSystemType = 0;  // the host's filesystem magic number (statfs)
    uint64_t catalogChanges = 0;  // items created, deleted or renamed on it through these functions
    bool readOnly = false;
    bool declared = false;
};

struct DeclareOptions {
    std::string name;                     // empty: the folder's own name
    bool readOnly = false;                // refuse every change, as a locked card
    std::optional<uint64_t> capacity;     // total bytes, free being what the files leave of them;
                                          // writes beyond fail with dskFulErr (as when the host is full)
    bool refusesGrowingTruncate = false;  // lengthening by truncation fails, as on FUSE FAT drivers
};

// Declares a host folder as a volume and returns its reference (0 when the
// folder does not exist). Declaring the same folder again returns the same
// reference and replaces its options.
VolumeRef DeclareVolume(const std::string& hostFolder, const DeclareOptions& options = {});

// The folder in which the program keeps its own state on the computer:
// $XDG_STATE_HOME/<programName> when XDG_STATE_HOME is an absolute path,
// otherwise ~/.local/state/<programName> (the home folder from HOME, else
// the user database). It is handed out as a volume of its own, whose root
// folder (ID 2) is the state folder; no listing, volume name or host path
// leads to that volume, so it is never offered as a card. With `create`,
// the missing folders on the way are made with mode 0700; without, a
// missing state folder gives fnfErr. paramErr when programName is not one
// plain name, dirNFErr when no home folder is known or a file stands in the
// way.
OSErr FindStateFolder(std::string_view programName, bool create, VolumeRef& out);

// A field of /proc/self/mountinfo (a mount point or a source) as the host
// names it: the kernel writes blanks, tabs, newlines and backslashes in
// them as \ and three octal digits.
std::string UnescapeMountField(const std::string& field);

// The n-th (from 1) mounted volume, in order of first sight; nsvErr past
// the last. Rescans the mounts when index is 1.
OSErr GetIndexedVolume(int index, VolumeInfo& out);

// Information on a volume; nsvErr when it is not mounted (any more).
OSErr GetVolumeInfo(VolumeRef volume, VolumeInfo& out);

// The volume whose name is `name` (exact, then ignoring ASCII case).
OSErr FindVolumeByName(std::string_view name, VolumeRef& out);

// Unmounts a volume. A declared folder is simply dropped. A real mount is
// handed to udisksctl (fusermount for FUSE mounts) without a shell.
// fBsyErr when a file on the volume is open.
OSErr Unmount(VolumeRef volume);

// The argument vector Unmount runs for a real mount (empty for a declared
// folder or an unknown volume). Exposed for tests.
std::vector<std::string> UnmountCommand(VolumeRef volume);

// ---------------------------------------------------------- specifications

// Makes the file specification of the item that `path` names from (volume, folder).
// noErr when it exists; fnfErr when only the leaf is missing (the
// specification is still made, so the item can be created); dirNFErr when a
// folder on the way is missing; bdNamErr for a bad name or a path over 255
// bytes; nsvErr for an unknown volume. An empty path names the folder itself.
OSErr MakeFSSpec(VolumeRef volume, FolderID folder, std::string_view path, FSSpec& out);

// Replaces a specification naming a symbolic link by the link's target
// (chains followed) when the target lies on the same volume. noErr also
// when the item is no link.
OSErr ResolveAlias(FSSpec& spec);

// The host path of the item (it need not exist; its folder must).
OSErr HostPath(const FSSpec& spec, std::string& out);

// The volume holding a host path (the most specific one) and the colon full
// path of the item on it ("Vol:A:B"), as the dialogs hand chosen files over.
OSErr HostPathToFullPath(const std::string& hostPath, VolumeRef& volume, std::string& fullPath);

// ------------------------------------------------------------ catalog

// Bits of a folder's access rights for the user running the program.
constexpr uint8_t kNoSeeFolders = 0x01;   // cannot list it (no read or search permission)
constexpr uint8_t kNoSeeFiles = 0x02;     // the same
constexpr uint8_t kNoMakeChanges = 0x04;  // cannot add or remove items (no write permission, read-only volume)
constexpr uint8_t kNotOwner = 0x80;       // the folder belongs to another user

struct CatalogEntry {
    std::string name;            // the item's name, '/' for the host's ':'
    bool isFolder = false;       // attribute bit 4 of the File Manager
    bool isRegularFile = false;  // a regular file itself (no link, FIFO or device)
    bool isLink = false;         // a symbolic link itself, whatever it points at
    bool locked = false;         // attribute bit 0: a file or folder without any write permission bit
    FolderID folderID = 0;       // a folder's own ID (0 for files)
    FolderID parentID = 0;
    int64_t dataSize = 0;  // a regular file's size
    FinderInfo finderInfo{};
    int64_t modDate = 0;       // modification time, seconds since 1970
    int32_t modDateNanos = 0;  // and the nanoseconds within that second
    uint8_t userAccess = 0;    // folders: the access-rights bits above
    uint64_t hostDevice = 0;   // with hostInode, tells two names of one host item
    uint64_t hostInode = 0;
};

// The index-th entry (from 1) of a folder. Entries are sorted by their ASCII
// upper-case name, then by bytes; ".", ".." are not listed. fnfErr past the
// last; dirNFErr when the folder is unknown.
OSErr GetIndexedEntry(VolumeRef volume, FolderID folder, int index, CatalogEntry& out);

// Catalog information of the item a specification names (a folder's own ID).
OSErr GetEntryInfo(const FSSpec& spec, CatalogEntry& out);

// Type and creator of a file; noErr when the file exists (fnfErr otherwise).
OSErr GetFileTypeCreator(const FSSpec& spec, FourCC& type, FourCC& creator);

// Replaces an item's Finder information. A locked item keeps its lock.
// wPrErr on a read-only volume.
OSErr SetFinderInfo(const FSSpec& spec, const FinderInfo& info);

// Locks an item (takes every write permission bit away) or unlocks it
// (gives the owner's write bit back). paramErr for a symbolic link, which
// has no permission bits of its own; wPrErr on a read-only volume.
OSErr SetLocked(const FSSpec& spec, bool locked);

// Sets an item's modification time to a whole second (a link's own time,
// never its target's); wPrErr on a read-only volume.
OSErr SetModDate(const FSSpec& spec, int64_t seconds);

// ------------------------------------------------------------ items

// Creates an empty file with a type and creator; dupFNErr when it exists.
OSErr CreateFile(const FSSpec& spec, FourCC creator, FourCC type);

// Creates a folder; its ID is handed back.
OSErr CreateFolder(const FSSpec& spec, FolderID& newFolder);

// Deletes a file or an empty folder (fBsyErr when not empty, fLckdErr
// when locked).
OSErr DeleteItem(const FSSpec& spec);

// Renames an item inside its folder. dupFNErr when another item of the
// folder has the name, ignoring ASCII case (a change of case alone is
// allowed); bdNamErr for a bad name or one holding ':'; fLckdErr when the
// item is locked; paramErr for a volume's root folder. Folder IDs and open
// files follow the item.
OSErr RenameItem(const FSSpec& spec, std::string_view newName);

// ------------------------------------------------------------ forks

// Opens a regular file's data. A folder, FIFO or device gives notAFileErr at
// once (never blocks). Read-write fails with wPrErr on a read-only mount or a
// volume declared read-only, with fLckdErr for a file with no write bit
// (whoever runs the program).
OSErr OpenFork(const FSSpec& spec, int permission, ForkRef& out);

OSErr GetForkSize(ForkRef fork, int64_t& size);

// A read or write that begins before the end of the last one through the
// fork, follows one of the other kind, or is the first after a cut or a
// failed transfer goes through the file opened anew: a FUSE FAT driver keeps
// one position per open file and misplaces such a transfer. The opening
// anew counts, and can be failed, as an Open call; its error is reported
// with nothing transferred.

// Reads count bytes at offset; eofErr when the end came first (actual tells
// how many arrived).
OSErr ReadFork(ForkRef fork, int64_t offset, int64_t count, void* buffer, int64_t& actual);

// Writes count bytes at offset; the fork grows when written past its end.
// A write that starts beyond the end first fills the gap with zeros (see
// SetForkSize), so the gap never depends on how the host handles holes; a
// failure there is reported with nothing of the data written. The first
// write through an open file that lengthens a non-empty file goes out with
// the file's last byte in front: a FUSE FAT driver mishandles one that
// begins at the very end.
// dskFulErr, after writing what fits, when the volume or its capacity is full.
OSErr WriteFork(ForkRef fork, int64_t offset, int64_t count, const void* buffer, int64_t& actual);

// Cuts or lengthens the fork; added bytes are zeros. Where the host refuses
// to lengthen a file by truncation (FUSE FAT drivers do), the zeros are
// written from the old end in pieces of kZeroPieceBytes, each counted, and
// open to injected faults, as a Write call of its own. A failure among them
// is reported and leaves the fork no shorter than before.
OSErr SetForkSize(ForkRef fork, int64_t size);

constexpr int64_t kZeroPieceBytes = int64_t(1) << 20;

// Forces the fork's bytes to the device (fsync).
OSErr SyncFork(ForkRef fork);

// Starts writing the fork's bytes from offset on, count of them, to the
// device without waiting for them (sync_file_range), so that a later
// SyncFork has less left to do. Only a hint: a host that cannot do it
// reports noErr, and what does not reach the device shows at SyncFork.
OSErr StartWriteBack(ForkRef fork, int64_t offset, int64_t count);

// Sets aside room on the device for the fork to grow to `size` bytes,
// without changing its size, so that the writes that follow find their
// blocks allocated (an export's file is written about a third faster on the
// computer's disk). Only a hint: noErr where the host cannot do it or has
// no room for it, and then nothing is set aside. It is done only on the
// host file systems where room beyond a file's end is an ordinary thing
// (ext2/3/4, XFS, Btrfs, overlay, tmpfs), never on a card's FAT, whose
// cluster chains must end with their files. Room still beyond the end when
// the fork closes is given back then.
OSErr ReserveForkSpace(ForkRef fork, int64_t size);

// Forces a folder's entries (the names created, renamed or deleted in it)
// to the device; counted as a Sync call.
OSErr SyncFolder(VolumeRef volume, FolderID folder);

// Closes the fork; ioErr when the host's close failed. The reference is
// released in any case.
OSErr CloseFork(ForkRef fork);

// Number of forks open now (tests check that nothing leaks).
int OpenForkCount();

// ------------------------------------------------------------ test seams

enum class Op {
    MakeSpec,
    Open,
    Read,
    Write,
    SetSize,
    Sync,
    WriteBack,
    Reserve,
    Close,
    Create,
    Delete,
    Rename,
    Catalog,
    SetInfo,
    Volume,
    Other,
    Count
};

// Number of calls of each operation, and of all platform calls in one
// sequence (every public function above counts once, except these seams
// and UnmountCommand; the zeros written to lengthen a fork count as Write
// calls too, and the opening of a fork's file anew before a read or write
// as an Open call).
struct CallCounters {
    uint64_t total = 0;
    uint64_t byOp[size_t(Op::Count)] = {};
    uint64_t operator[](Op op) const { return byOp[size_t(op)]; }
};
const CallCounters& Counters();
void ResetCounters();

// Makes the n-th call (from 1, counted from now) of `op` fail with `error`
// (DeclareVolume then returns 0). For Write (Read), `partialBytes` > 0 writes (delivers) that many bytes
// first and reports them; with error noErr a write is short but reports
// success. For Close, the fork is still released. Several may be armed.
void FailNthCall(Op op, uint64_t n, OSErr error, int64_t partialBytes = -1);

// Calls `hook` at the start of platform call number n of the sequence
// counter (counted from the last ResetCounters), before the call does
// anything: a test can _exit or raise SIGKILL there.
void AtCallNumber(uint64_t n, std::function<void()> hook);

// Moves the next volume reference on by `count` without handing the skipped
// ones out, so that a test reaches the end of the references quickly. It
// never moves back: references stay unique within the run.
void SkipVolumeRefsForTest(int count);

// Leaves the host's mounts out of the volume list (true) or lists them again
// (false), so that a test's volumes are exactly the folders it declared.
void HideHostMountsForTest(bool hide);

// Disarms every injected failure and hook, lists the host's mounts again
// and resets the counters.
void ResetTestSeams();

}  // namespace FM
