#include "fileaccess/FileCopy.h"

#include <algorithm>

#include "fileaccess/ForkStream.h"
#include "fileaccess/PathUtils.h"

namespace QVLib {

namespace {

constexpr int64_t kPiece = 2048;

FM::FourCC Code(const FM::FinderInfo& info, size_t at) {
    return (FM::FourCC(info[at]) << 24) | (FM::FourCC(info[at + 1]) << 16) | (FM::FourCC(info[at + 2]) << 8) |
           FM::FourCC(info[at + 3]);
}

// True when the target path names the source file itself: the same host
// file (through a link or a hard link), or names that are the same ignoring
// case in folders that are, as a host that ignores case sees them (which may
// give one file two inode numbers through FUSE). When that cannot be told,
// it counts as the source: copying a file onto itself empties it.
bool IsSource(FM::VolumeRef volume, std::string_view path, FM::FSSpec source, const FM::CatalogEntry& sourceEntry) {
    FM::FSSpec target;
    const FM::OSErr made = MakeFSSpecFromPath(volume, path, target);
    if (made == FM::fnfErr) return false;
    if (made != FM::noErr) return true;
    FM::ResolveAlias(target);
    FM::CatalogEntry entry;
    if (FM::GetEntryInfo(target, entry) != FM::noErr) return true;
    if (entry.hostDevice == sourceEntry.hostDevice && entry.hostInode == sourceEntry.hostInode) return true;
    if (target.vRefNum != source.vRefNum) return false;
    for (;;) {
        if (CompareNoCase(target.name, source.name) != 0) return false;
        if (target.parID == source.parID) return true;
        if (target.parID == FM::kRootParentID || source.parID == FM::kRootParentID) return false;
        if (FM::MakeFSSpec(target.vRefNum, target.parID, "", target) != FM::noErr ||
            FM::MakeFSSpec(source.vRefNum, source.parID, "", source) != FM::noErr)
            return true;
    }
}

bool CopyData(CForkStream& source, CForkStream& target) {
    source.SeekRead(0, 2);
    const int64_t length = source.TellRead();
    source.SeekRead(0, 0);
    if (!source.Good() || length < 0) return false;
    uint8_t piece[kPiece];
    for (int64_t done = 0; done < length;) {
        const int64_t count = std::min(kPiece, length - done);
        if (!source.Read(piece, count).Good()) return false;
        if (!target.Write(piece, count).Good()) return false;
        done += count;
    }
    return true;
}

// The target's type and creator become the source's.
bool KeepTypeAndCreator(const FM::FSSpec& target, const FM::FinderInfo& source) {
    FM::CatalogEntry entry;
    if (FM::GetEntryInfo(target, entry) != FM::noErr) return false;
    if (std::equal(source.begin(), source.begin() + 8, entry.finderInfo.begin())) return true;
    FM::FinderInfo info = entry.finderInfo;
    std::copy(source.begin(), source.begin() + 8, info.begin());
    return FM::SetFinderInfo(target, info) == FM::noErr;
}

}  // namespace

bool CopyFile(FM::VolumeRef targetVolume, std::string_view targetPath, FM::VolumeRef sourceVolume,
              std::string_view sourcePath) {
    CForkStream source;
    if (source.Open(sourceVolume, sourcePath, CForkStream::kIn | CForkStream::kBinary, 0, 0) != CForkStream::kOpened)
        return false;
    FM::CatalogEntry sourceEntry;
    if (FM::GetEntryInfo(source.File(), sourceEntry) != FM::noErr ||
        IsSource(targetVolume, targetPath, source.File(), sourceEntry)) {
        source.Close();
        return false;
    }
    FM::FSSpec before;
    const FM::OSErr found = MakeFSSpecFromPath(targetVolume, targetPath, before);
    if (found != FM::noErr && found != FM::fnfErr) {
        source.Close();
        return false;
    }
    const bool existed = found == FM::noErr;

    CForkStream target;
    const FM::FinderInfo& info = sourceEntry.finderInfo;
    const uint32_t mode = CForkStream::kOut | CForkStream::kTrunc | CForkStream::kBinary;
    const bool opened =
        target.Open(targetVolume, targetPath, mode, Code(info, 0), Code(info, 4)) == CForkStream::kOpened;
    // What the open made, or would have made when it failed after creating it.
    const FM::FSSpec made = opened ? target.File() : before;
    bool copied = opened && CopyData(source, target) && KeepTypeAndCreator(made, info);
    if (opened) {
        target.Close();
        copied = copied && target.Good();
    }
    // Only what was read; a failed close of the source loses nothing.
    source.Close();
    if (!copied && !existed) FM::DeleteItem(made);
    return copied;
}

}  // namespace QVLib
