#include "platform/filemanager/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

extern char** environ;

namespace FM {

// Mount points in /proc/self/mountinfo escape blanks and backslashes as octal.
std::string UnescapeMountField(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(uint8_t(s[i + 1])) && std::isdigit(uint8_t(s[i + 2])) &&
            std::isdigit(uint8_t(s[i + 3]))) {
            r += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            r += s[i];
        }
    }
    return r;
}

namespace {

// ------------------------------------------------------------ state

struct Volume {
    VolumeRef ref = 0;
    std::string name;
    std::string root;  // canonical host path, no trailing '/' except for "/"
    bool declared = false;
    bool hidden = false;  // the program's own folder: never listed, nor found by name or host path
    bool declaredReadOnly = false;
    std::optional<uint64_t> capacity;
    bool refusesGrowingTruncate = false;
    bool dropped = false;
    // Real mounts: what identifies the mount, and what unmounting needs.
    std::string mountKey;
    std::string fsType;
    std::string device;
    bool present = false;
    // Folder IDs: relative host path ("" for the root) <-> ID.
    std::map<std::string, FolderID> idByRel;
    std::map<FolderID, std::string> relById;
    FolderID nextID = 16;
    uint64_t catalogChanges = 0;
};

struct Fork {
    int fd = -1;
    VolumeRef volume = 0;
    bool writable = false;
    std::string hostPath;
    bool lengthened = false;  // a write through this fork has made the file longer
    // What went through the descriptor last and where it ended (see
    // Renewed): Unknown after a cut or a failed transfer.
    enum class Last { Nothing, Read, Write, Unknown } last = Last::Nothing;
    int64_t lastEnd = 0;
    int64_t reservedEnd = 0;  // room set aside up to here (ReserveForkSpace)
};

struct Injection {
    Op op;
    uint64_t at;
    OSErr error;
    int64_t partialBytes;
};

struct State {
    std::vector<std::unique_ptr<Volume>> volumes;  // order of first sight
    int32_t nextRef = -1;                          // below INT16_MIN: every reference has been handed out
    std::map<ForkRef, Fork> forks;
    ForkRef lastFork = 0;
    std::map<std::pair<dev_t, ino_t>, FinderInfo> finderInfo;  // where the host has no xattrs
    CallCounters counters;
    std::vector<Injection> injections;
    std::vector<std::pair<uint64_t, std::function<void()>>> hooks;
    bool hideHostMounts = false;
};

State& S() {
    static State state;
    return state;
}

// Counts one platform call, runs a hook set for its number, and hands back
// an armed failure for it.
std::optional<Injection> Enter(Op op) {
    State& s = S();
    s.counters.total += 1;
    s.counters.byOp[size_t(op)] += 1;
    std::vector<std::function<void()>> due;
    for (auto& [n, hook] : s.hooks)
        if (n == s.counters.total && hook) due.push_back(hook);
    for (auto& hook : due) hook();
    const uint64_t count = s.counters.byOp[size_t(op)];
    for (auto it = s.injections.begin(); it != s.injections.end(); ++it) {
        if (it->op == op && it->at == count) {
            Injection inj = *it;
            s.injections.erase(it);
            return inj;
        }
    }
    return std::nullopt;
}

// ------------------------------------------------------------ names

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// The card's '/' is the host's ':' and back; a host name never holds '/'.
std::string ToHostName(std::string_view name) {
    std::string r(name);
    std::replace(r.begin(), r.end(), '/', ':');
    return r;
}

std::string ToCardName(std::string_view hostName) {
    std::string r(hostName);
    std::replace(r.begin(), r.end(), ':', '/');
    return r;
}

bool IsBadName(std::string_view name) {
    return name == "." || name == ".." || name.size() > kMaxNameBytes || name.find('\0') != std::string_view::npos;
}

bool ListingLess(const std::string& a, const std::string& b) {
    const std::string ua = AsciiUpper(a), ub = AsciiUpper(b);
    if (ua != ub) return ua < ub;
    return a < b;
}

// Host names of a folder in listing order; false when it cannot be read.
bool ListHost(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        names.push_back(std::move(n));
    }
    closedir(d);
    // Each name's sort keys are made once: a folder of a thousand exported
    // files is listed for every name looked up in it.
    struct Keyed {
        std::string upper, card, host;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::string& n : names) {
        std::string card = ToCardName(n);
        keyed.push_back({AsciiUpper(card), std::move(card), std::move(n)});
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.upper != b.upper ? a.upper < b.upper : a.card < b.card; });
    for (size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].host);
    return true;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

// ------------------------------------------------------------ volumes

std::string Canonical(const std::string& path) {
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) return {};
    return buf;
}

std::string BaseName(const std::string& path) {
    if (path == "/") return "/";
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsUserMountPoint(const std::string& mp) {
    if (mp == "/") return true;
    for (const char* base : {"/media", "/run/media", "/mnt"}) {
        const std::string b = base;
        if (mp.size() > b.size() && mp.compare(0, b.size(), b) == 0 && mp[b.size()] == '/') return true;
    }
    return false;
}

// A new volume, or null once every reference has been handed out: a
// reference is never 0 and never reused within a run, so after -32768 no
// further volume can be seen.
Volume* AddVolume() {
    State& s = S();
    if (s.nextRef < INT16_MIN) return nullptr;
    auto v = std::make_unique<Volume>();
    v->ref = VolumeRef(s.nextRef);
    --s.nextRef;
    v->idByRel[""] = kRootFolderID;
    v->relById[kRootFolderID] = "";
    s.volumes.push_back(std::move(v));
    return s.volumes.back().get();
}

void ScanMounts() {
    State& s = S();
    for (auto& v : s.volumes)
        if (!v->declared) v->present = false;
    if (s.hideHostMounts) return;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        std::istringstream ls(line);
        std::string id, parent, devno, root, mountPoint, options, field;
        if (!(ls >> id >> parent >> devno >> root >> mountPoint >> options)) continue;
        while (ls >> field && field != "-") {
        }
        std::string fsType, source;
        ls >> fsType >> source;
        mountPoint = UnescapeMountField(mountPoint);
        if (!IsUserMountPoint(mountPoint)) continue;
        const std::string key = mountPoint + '\n' + devno;
        Volume* found = nullptr;
        for (auto& v : s.volumes)
            if (!v->declared && v->mountKey == key) found = v.get();
        if (!found) {
            found = AddVolume();
            if (!found) continue;
            found->mountKey = key;
            found->root = mountPoint;
            found->name = mountPoint == "/" ? "Computer" : ToCardName(BaseName(mountPoint));
        }
        found->present = true;
        found->fsType = fsType;
        found->device = UnescapeMountField(source);
    }
}

bool IsMounted(const Volume& v) {
    if (v.dropped) return false;
    if (v.declared) {
        struct stat st;
        return stat(v.root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return v.present;
}

// A volume that listings, names and host paths lead to.
bool IsListed(const Volume& v) { return !v.hidden && IsMounted(v); }

Volume* FindVolume(VolumeRef ref, bool rescan = false) {
    if (ref == 0) return nullptr;
    for (auto& v : S().volumes) {
        if (v->ref != ref) continue;
        if (rescan && !v->declared) ScanMounts();
        return IsMounted(*v) ? v.get() : nullptr;
    }
    return nullptr;
}

Volume* FindVolumeNamed(std::string_view name, VolumeRef preferred) {
    ScanMounts();
    if (Volume* p = FindVolume(preferred); p && (p->name == name)) return p;
    for (auto& v : S().volumes)
        if (IsListed(*v) && v->name == name) return v.get();
    if (Volume* p = FindVolume(preferred); p && EqualNoCase(p->name, name)) return p;
    for (auto& v : S().volumes)
        if (IsListed(*v) && EqualNoCase(v->name, name)) return v.get();
    return nullptr;
}

bool IsReadOnly(const Volume& v) {
    if (v.declaredReadOnly) return true;
    struct statvfs sv;
    return statvfs(v.root.c_str(), &sv) == 0 && (sv.f_flag & ST_RDONLY);
}

// Bytes held by the regular files under a folder (a declared capacity's use).
uint64_t UsedBytes(const std::string& dir) {
    uint64_t used = 0;
    std::vector<std::string> names;
    if (!ListHost(dir, names)) return 0;
    for (const auto& n : names) {
        const std::string p = Join(dir, n);
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            used += UsedBytes(p);
        else if (S_ISREG(st.st_mode))
            used += uint64_t(st.st_size);
    }
    return used;
}

void FillInfo(const Volume& v, VolumeInfo& out) {
    out.vRefNum = v.ref;
    out.name = v.name;
    out.hostPath = v.root;
    out.declared = v.declared;
    out.readOnly = IsReadOnly(v);
    out.catalogChanges = v.catalogChanges;
    out.totalBytes = out.freeBytes = 0;
    out.blockSize = out.fileSystemType = 0;
    struct statvfs sv;
    if (statvfs(v.root.c_str(), &sv) == 0) {
        out.totalBytes = uint64_t(sv.f_blocks) * uint64_t(sv.f_frsize);
        out.freeBytes = uint64_t(sv.f_bavail) * uint64_t(sv.f_frsize);
        out.blockSize = uint32_t(std::min<uint64_t>(sv.f_frsize, UINT32_MAX));
    }
    struct statfs sf;
    if (statfs(v.root.c_str(), &sf) == 0) out.fileSystemType = uint32_t(sf.f_type);
    if (v.capacity) {
        // The declared size is the card's: what its files leave of it is free.
        const uint64_t used = UsedBytes(v.root);
        out.totalBytes = *v.capacity;
        out.freeBytes = *v.capacity > used ? *v.capacity - used : 0;
    }
}

// ------------------------------------------------------------ folders

std::string HostOf(const Volume& v, const std::string& rel) { return rel.empty() ? v.root : Join(v.root, rel); }

FolderID IdFor(Volume& v, const std::string& rel) {
    auto it = v.idByRel.find(rel);
    if (it != v.idByRel.end()) return it->second;
    const FolderID id = v.nextID++;
    v.idByRel[rel] = id;
    v.relById[id] = rel;
    return id;
}

// The relative host path of a folder that still exists.
bool FolderRel(const Volume& v, FolderID id, std::string& rel) {
    auto it = v.relById.find(id);
    if (it == v.relById.end()) return false;
    struct stat st;
    if (lstat(HostOf(v, it->second).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    rel = it->second;
    return true;
}

std::string ParentRel(const std::string& rel) {
    const size_t slash = rel.find_last_of('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// Finds a card name in a host folder: exact name first, then ignoring ASCII
// case (the first in listing order). Hands back the host name.
bool LookUp(const std::string& dir, std::string_view cardName, std::string& hostName) {
    const std::string exact = ToHostName(cardName);
    struct stat st;
    if (lstat(Join(dir, exact).c_str(), &st) == 0) {
        hostName = exact;
        return true;
    }
    // Of several names that differ only in case, the first in listing order,
    // read straight from the folder: a missing name is looked up this way
    // for every file an export writes.
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    std::optional<std::string> first;
    while (dirent* e = readdir(d)) {
        const std::string_view n = e->d_name;
        if (n == "." || n == ".." || !EqualNoCase(n, exact)) continue;
        if (!first || ListingLess(ToCardName(n), ToCardName(*first))) first = std::string(n);
    }
    closedir(d);
    if (!first) return false;
    hostName = *first;
    return true;
}

// The specification of a folder itself.
FSSpec FolderSpec(Volume& v, const std::string& rel) {
    if (rel.empty()) return FSSpec{v.ref, kRootParentID, v.name};
    const std::string parent = ParentRel(rel);
    const std::string leaf = parent.empty() ? rel : rel.substr(parent.size() + 1);
    return FSSpec{v.ref, IdFor(v, parent), ToCardName(leaf)};
}

// Where a specification points on the host: its volume and the relative path.
OSErr Locate(const FSSpec& spec, Volume*& vol, std::string& rel) {
    vol = FindVolume(spec.vRefNum, true);
    if (!vol) return nsvErr;
    if (spec.parID == kRootParentID) {
        rel.clear();
        return noErr;
    }
    if (IsBadName(spec.name) || spec.name.empty()) return bdNamErr;
    std::string parent;
    if (!FolderRel(*vol, spec.parID, parent)) return dirNFErr;
    rel = parent.empty() ? ToHostName(spec.name) : parent + "/" + ToHostName(spec.name);
    return noErr;
}

OSErr Locate(const FSSpec& spec, Volume*& vol, std::string& rel, std::string& host) {
    const OSErr err = Locate(spec, vol, rel);
    if (err == noErr) host = HostOf(*vol, rel);
    return err;
}

OSErr FromErrno(int e, OSErr fallback = ioErr) {
    switch (e) {
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EROFS: return wPrErr;
    case EACCES:
    case EPERM: return permErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case EEXIST: return dupFNErr;
    case ENOTEMPTY: return fBsyErr;
    case ENAMETOOLONG: return bdNamErr;
    case EISDIR:
    case ENXIO:
    case ELOOP: return notAFileErr;
    default: return fallback;
    }
}

// ------------------------------------------------------------ type and creator

constexpr const char* kInfoAttr = "user.qv.finderinfo";

// A new file's Finder information: its type and creator, the rest zero.
// Where the host keeps no attributes, for the run only.
void StoreTypeCreator(int fd, FourCC type, FourCC creator) {
    FinderInfo info{};
    for (int i = 0; i < 4; ++i) {
        info[size_t(i)] = uint8_t(type >> (24 - 8 * i));
        info[size_t(4 + i)] = uint8_t(creator >> (24 - 8 * i));
    }
    if (fsetxattr(fd, kInfoAttr, info.data(), info.size(), 0) == 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0) S().finderInfo[{st.st_dev, st.st_ino}] = info;
}

FinderInfo ReadFinderInfo(const std::string& host, const struct stat& st) {
    FinderInfo info{};
    if (lgetxattr(host.c_str(), kInfoAttr, info.data(), info.size()) == ssize_t(info.size())) return info;
    auto it = S().finderInfo.find({st.st_dev, st.st_ino});
    return it != S().finderInfo.end() ? it->second : FinderInfo{};
}

bool IsLocked(const struct stat& st) {
    return (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

OSErr WriteFinderInfo(const std::string& host, const struct stat& st, const FinderInfo& info) {
    auto set = [&] { return lsetxattr(host.c_str(), kInfoAttr, info.data(), info.size(), 0) == 0 ? 0 : errno; };
    int e = set();
    if (e == EACCES && IsLocked(st) && st.st_uid == geteuid()) {
        // The host asks write permission for an attribute; a lock guards the
        // data and the name, not the Finder's information.
        if (fchmodat(AT_FDCWD, host.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0)
            return FromErrno(errno);
        e = set();
        fchmodat(AT_FDCWD, host.c_str(), st.st_mode & 07777, AT_SYMLINK_NOFOLLOW);
    }
    // No attributes on this filesystem (or on a link): kept for the run.
    if (e == ENOTSUP || (e == EPERM && S_ISLNK(st.st_mode))) {
        S().finderInfo[{st.st_dev, st.st_ino}] = info;
        return noErr;
    }
    return e == 0 ? noErr : FromErrno(e);
}

// Moves the folder IDs and open files under `from` to `to` after a rename.
void FollowRename(Volume& v, const std::string& from, const std::string& to, const std::string& fromHost,
                  const std::string& toHost) {
    auto moved = [](const std::string& path, const std::string& old, const std::string& now, std::string& out) {
        if (path == old) {
            out = now;
            return true;
        }
        if (path.size() > old.size() && path.compare(0, old.size(), old) == 0 && path[old.size()] == '/') {
            out = now + path.substr(old.size());
            return true;
        }
        return false;
    };
    // Nothing was at `to`: IDs once given out there are stale.
    std::map<std::string, FolderID> ids;
    for (const auto& [rel, id] : v.idByRel) {
        std::string now;
        if (moved(rel, to, to, now)) continue;
        ids[moved(rel, from, to, now) ? now : rel] = id;
    }
    v.idByRel = std::move(ids);
    v.relById.clear();
    for (const auto& [rel, id] : v.idByRel) v.relById[id] = rel;
    for (auto& [ref, fork] : S().forks) {
        std::string now;
        if (moved(fork.hostPath, fromHost, toHost, now)) fork.hostPath = now;
    }
}

Fork* FindFork(ForkRef ref) {
    auto it = S().forks.find(ref);
    return it == S().forks.end() ? nullptr : &it->second;
}

// Full writes with pwrite, retrying after interruptions; sets `done`.
int WriteAll(int fd, const uint8_t* p, int64_t count, int64_t offset, int64_t& done) {
    done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd, p + done, size_t(count - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        done += n;
    }
    return 0;
}

// The last byte of a file, read through a descriptor of its own: fusefat
// misplaces a write that lengthens a file after a read through the same
// open file.
int ReadLastByte(int fd, int64_t size, uint8_t& last) {
    const int own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (own < 0) return errno;
    ssize_t n = 0;
    do {
        n = pread(own, &last, 1, off_t(size - 1));
    } while (n < 0 && errno == EINTR);
    const int e = n < 0 ? errno : EIO;
    close(own);
    return n == 1 ? 0 : e;
}

// Makes the fork's descriptor fit for a read or write from `start`.
// fusefat keeps one position per open file, where its last read or write
// ended, and misplaces a read or write that begins before it within that
// position's cluster (it lands as far into the cluster as it began before
// the position); after a cut it refuses or misplaces a longer write through
// the open file that was cut. A file opened anew starts clean, so the fork
// goes on through one before a transfer that begins before the end of the
// last, one of the other kind (the kernel reads whole pages and ahead, so
// where a read ended is not known) and the first after a cut or a failure.
// The opening anew is an Open call of its own; on failure the fork keeps
// its descriptor and the transfer is not made.
OSErr Renewed(Fork& f, Fork::Last kind, int64_t start) {
    if (f.last == Fork::Last::Nothing || (f.last == kind && start >= f.lastEnd)) return noErr;
    if (const auto inj = Enter(Op::Open)) return inj->error;
    const int fresh = open(("/proc/self/fd/" + std::to_string(f.fd)).c_str(),
                           (f.writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    if (fresh < 0) return FromErrno(errno);
    close(f.fd);
    f.fd = fresh;
    f.lengthened = false;
    f.last = Fork::Last::Nothing;
    return noErr;
}

void Transferred(Fork& f, Fork::Last kind, int64_t end, bool failed) {
    f.last = failed ? Fork::Last::Unknown : kind;
    f.lastEnd = end;
}

// Writes at `offset` of a file `size` bytes long. The first write through a
// descriptor that lengthens a non-empty file begins one byte earlier, with
// the byte that is there, unless the write before it ended there: fusefat
// refuses (EPERM) or misplaces a write that begins exactly at the end of a
// file opened anew, and a misplaced one overwrites the file's own clusters,
// while one that begins inside the file and runs on past its end is sound,
// and so are the writes after it. `done` counts the caller's bytes only.
OSErr WriteFrom(Fork& f, const uint8_t* p, int64_t count, int64_t offset, int64_t size, int64_t& done) {
    done = 0;
    if (count <= 0) return noErr;
    auto early = [&] {
        return offset == size && size > 0 && !f.lengthened && !(f.last == Fork::Last::Write && f.lastEnd == offset);
    };
    if (OSErr err = Renewed(f, Fork::Last::Write, early() ? offset - 1 : offset); err != noErr) return err;
    int e = 0;
    if (early()) {
        uint8_t last = 0;
        e = ReadLastByte(f.fd, size, last);
        ssize_t n = -1;
        iovec parts[2] = {{&last, 1}, {const_cast<uint8_t*>(p), size_t(count)}};
        while (e == 0 && (n = pwritev(f.fd, parts, 2, off_t(offset - 1))) < 0 && errno == EINTR) {
        }
        if (e == 0) e = n < 0 ? errno : n == 0 ? ENOSPC : 0;
        if (e == 0) done = n - 1;
    }
    if (e == 0) {
        int64_t more = 0;
        e = WriteAll(f.fd, p + done, count - done, offset + done, more);
        done += more;
    }
    if (offset + done > size) f.lengthened = true;
    Transferred(f, Fork::Last::Write, offset + done, e != 0);
    return e == 0 ? noErr : FromErrno(e);
}

// How many of `count` bytes at `offset` still fit under a declared capacity.
int64_t RoomUnderCapacity(const Volume& v, int fd, int64_t offset, int64_t count) {
    if (!v.capacity) return count;
    struct stat st;
    if (fstat(fd, &st) != 0) return count;
    const int64_t end = offset + count;
    if (end <= st.st_size) return count;
    const uint64_t used = UsedBytes(v.root);
    const uint64_t freeBytes = std::min<uint64_t>(*v.capacity > used ? *v.capacity - used : 0, INT64_MAX / 2);
    const int64_t maxEnd = st.st_size + int64_t(freeBytes);
    if (end <= maxEnd) return count;
    return std::clamp<int64_t>(maxEnd - offset, 0, count);
}

// Lengthens a fork from `from` to `to` by writing zeros, for hosts that
// cannot be relied on to do it: FUSE FAT drivers refuse ftruncate to a
// larger size, and leave whatever the clusters held in a gap that pwrite
// skips. Each piece is a platform call of its own, so tests can fail any
// of them or kill the run before it. What was written stays on failure.
OSErr WriteZeros(Fork& f, int64_t from, int64_t to) {
    static const std::vector<uint8_t> zeros(size_t(kZeroPieceBytes), 0);
    while (from < to) {
        const int64_t count = std::min(to - from, kZeroPieceBytes);
        int64_t done = 0;
        if (const auto inj = Enter(Op::Write)) {
            if (inj->partialBytes > 0) WriteFrom(f, zeros.data(), std::min(inj->partialBytes, count), from, from, done);
            if (inj->error != noErr) return inj->error;
        } else if (OSErr err = WriteFrom(f, zeros.data(), count, from, from, done); err != noErr) {
            return err;
        }
        // Checked as the fork stream checks a write: short is a failure.
        if (done < count) return ioErr;
        from += count;
    }
    return noErr;
}

}  // namespace

// ================================================================ volumes

namespace {

// The declared volume of a host folder (a canonical path), made when there
// is none yet; null once every reference has been handed out.
Volume* Declared(const std::string& root, bool hidden) {
    for (auto& each : S().volumes)
        if (each->declared && !each->dropped && each->hidden == hidden && each->root == root) return each.get();
    Volume* v = AddVolume();
    if (!v) return nullptr;
    v->declared = true;
    v->hidden = hidden;
    v->root = root;
    return v;
}

// The user's home folder: HOME, else the user database's entry.
std::string HomeFolder() {
    if (const char* home = getenv("HOME"); home && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// Forces a host folder's entries to the device.
OSErr SyncHostFolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    return synced ? noErr : FromErrno(error);
}

// Makes the missing folders of an absolute path, each with mode 0700 and
// forced into its parent, so that what is kept in them is found after a
// power cut.
OSErr MakeFolders(const std::string& path) {
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string at = path.substr(0, end);
        if (mkdir(at.c_str(), 0700) == 0) {
            const size_t slash = at.find_last_of('/');
            if (OSErr err = SyncHostFolder(slash == 0 ? "/" : at.substr(0, slash)); err != noErr) return err;
        } else if (errno != EEXIST) {
            return FromErrno(errno);
        }
        if (end == std::string::npos) return noErr;
    }
}

}  // namespace

OSErr FindStateFolder(std::string_view programName, bool create, VolumeRef& out) {
    if (auto inj = Enter(Op::Volume)) return inj->error;
    if (programName.empty() || IsBadName(programName) || programName.find('/') != std::string_view::npos)
        return paramErr;
    // A relative XDG_STATE_HOME is invalid and ignored, as the base
    // directory rules ask.
    std::string base;
    if (const char* state = getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        base = state;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return dirNFErr;
        base = Join(home, ".local/state");
    }
    const std::string folder = Join(base, std::string(programName));
    if (create)
        if (OSErr err = MakeFolders(folder); err != noErr) return err;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return errno == ENOENT ? fnfErr : FromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return dirNFErr;
    const std::string root = Canonical(folder);
    if (root.empty()) return dirNFErr;
    Volume* v = Declared(root, true);
    if (!v) return nsvErr;
    v->name = ToCardName(std::string(programName));
    out = v->ref;
    return noErr;
}

VolumeRef DeclareVolume(const std::string& hostFolder, const DeclareOptions& options) {
    if (Enter(Op::Volume)) return 0;
    const std::string root = Canonical(hostFolder);
    struct stat st;
    if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    Volume* v = Declared(root, false);
    if (!v) return 0;
    v->name = ToCardName(options.name.empty() ? BaseName(root) : options.name);
    v->declaredReadOnly = options.readOnly;
    v->capacity = options.capacity;
    v->refusesGrowingTruncate = options.refusesGrowingTruncate;
    return v->ref;
}

OSErr GetIndexedVolume(int index, VolumeInfo& out) {
    if (auto inj = Enter(Op::Volume)) return inj->error;
    if (index < 1) return paramErr;
    if (index == 1) ScanMounts();
    int n = 0;
    for (auto& v : S().volumes) {
        if (!IsListed(*v)) continue;
        if (++n == index) {
            FillInfo(*v, out);
            return noErr;
        }
    }
    return nsvErr;
}

OSErr GetVolumeInfo(VolumeRef volume, VolumeInfo& out) {
    if (auto inj = Enter(Op::Volume)) return inj->error;
    Volume* v = FindVolume(volume, true);
    if (!v) return nsvErr;
    FillInfo(*v, out);
    return noErr;
}

OSErr FindVolumeByName(std::string_view name, VolumeRef& out) {
    if (auto inj = Enter(Op::Volume)) return inj->error;
    Volume* v = FindVolumeNamed(name, 0);
    if (!v) return nsvErr;
    out = v->ref;
    return noErr;
}

std::vector<std::string> UnmountCommand(VolumeRef volume) {
    Volume* v = FindVolume(volume, true);
    if (!v || v->declared) return {};
    if (v->fsType.rfind("fuse", 0) == 0) return {"fusermount", "-u", v->root};
    return {"udisksctl", "unmount", "-b", v->device};
}

OSErr Unmount(VolumeRef volume) {
    if (auto inj = Enter(Op::Volume)) return inj->error;
    Volume* v = FindVolume(volume, true);
    if (!v) return nsvErr;
    for (auto& [ref, fork] : S().forks)
        if (fork.volume == volume) return fBsyErr;
    if (v->declared) {
        v->dropped = true;
        return noErr;
    }
    const std::vector<std::string> args = UnmountCommand(volume);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return ioErr;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return ioErr;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fBsyErr;
    ScanMounts();
    return noErr;
}

// ================================================================ specifications

OSErr MakeFSSpec(VolumeRef volume, FolderID folder, std::string_view path, FSSpec& out) {
    if (auto inj = Enter(Op::MakeSpec)) return inj->error;
    if (path.size() > kMaxPathBytes || path.find('\0') != std::string_view::npos) return bdNamErr;

    Volume* v = nullptr;
    std::string rel;
    std::vector<std::string_view> tokens;  // "" goes one level up
    const size_t colon = path.find(':');
    if (colon == std::string_view::npos) {
        v = FindVolume(volume, true);
        if (!v) return nsvErr;
        if (!FolderRel(*v, folder, rel)) return dirNFErr;
        if (path.empty()) {
            out = FolderSpec(*v, rel);
            return noErr;
        }
        tokens.push_back(path);
    } else {
        std::string_view rest;
        if (colon == 0) {
            v = FindVolume(volume, true);
            if (!v) return nsvErr;
            if (!FolderRel(*v, folder, rel)) return dirNFErr;
            rest = path.substr(1);
        } else {
            v = FindVolumeNamed(path.substr(0, colon), volume);
            if (!v) return nsvErr;
            rest = path.substr(colon + 1);
        }
        size_t start = 0;
        while (true) {
            const size_t next = rest.find(':', start);
            tokens.push_back(
                rest.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
            if (next == std::string_view::npos) break;
            start = next + 1;
        }
        // A trailing ':' names the folder itself, it does not go up.
        if (!tokens.empty() && tokens.back().empty()) tokens.pop_back();
    }
    for (auto t : tokens)
        if (IsBadName(t)) return bdNamErr;

    for (size_t i = 0; i < tokens.size(); ++i) {
        const bool leaf = i + 1 == tokens.size();
        if (tokens[i].empty()) {
            if (rel.empty()) return dirNFErr;  // never above the root
            rel = ParentRel(rel);
            continue;
        }
        const std::string dir = HostOf(*v, rel);
        std::string hostName;
        const bool found = LookUp(dir, tokens[i], hostName);
        if (leaf) {
            IdFor(*v, rel);
            if (!found) {
                out = FSSpec{v->ref, IdFor(*v, rel), std::string(tokens[i])};
                return fnfErr;
            }
            out = FSSpec{v->ref, IdFor(*v, rel), ToCardName(hostName)};
            return noErr;
        }
        struct stat st;
        // Folders on the way are real folders: a link could lead off the volume.
        if (!found || lstat(Join(dir, hostName).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
        rel = rel.empty() ? hostName : rel + "/" + hostName;
    }
    out = FolderSpec(*v, rel);
    return noErr;
}

OSErr ResolveAlias(FSSpec& spec) {
    if (auto inj = Enter(Op::Other)) return inj->error;
    Volume* v = nullptr;
    std::string rel, host;
    if (OSErr err = Locate(spec, v, rel, host); err != noErr) return err;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FromErrno(errno);
    if (!S_ISLNK(st.st_mode)) return noErr;
    const std::string target = Canonical(host);
    const std::string root = v->root == "/" ? "" : v->root;
    if (target.empty()) return fnfErr;
    if (target.compare(0, root.size() + 1, root + "/") != 0) return permErr;
    const std::string targetRel = target.substr(root.size() + 1);
    const std::string parent = ParentRel(targetRel);
    spec =
        FSSpec{v->ref, IdFor(*v, parent), ToCardName(parent.empty() ? targetRel : targetRel.substr(parent.size() + 1))};
    return noErr;
}

OSErr HostPath(const FSSpec& spec, std::string& out) {
    if (auto inj = Enter(Op::Other)) return inj->error;
    Volume* v = nullptr;
    std::string rel;
    return Locate(spec, v, rel, out);
}

OSErr HostPathToFullPath(const std::string& hostPath, VolumeRef& volume, std::string& fullPath) {
    if (auto inj = Enter(Op::Other)) return inj->error;
    // The item need not exist yet (a file about to be saved); its folder must.
    const size_t slash = hostPath.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : hostPath.substr(0, slash == 0 ? 1 : slash);
    std::string leaf = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    std::string canon = Canonical(dir);
    if (canon.empty()) return dirNFErr;
    if (leaf == "." || leaf == "..") return bdNamErr;
    if (!leaf.empty()) canon = Join(canon, leaf);
    ScanMounts();
    Volume* best = nullptr;
    for (auto& v : S().volumes) {
        if (!IsListed(*v)) continue;
        const std::string root = v->root == "/" ? "" : v->root;
        const bool inside = canon == v->root || canon.compare(0, root.size() + 1, root + "/") == 0;
        if (inside && (!best || v->root.size() > best->root.size() || (v->root == best->root && v->declared)))
            best = v.get();
    }
    if (!best) return nsvErr;
    std::string result = best->name + ":";
    if (canon != best->root) {
        const std::string root = best->root == "/" ? "" : best->root;
        // Host separators become ':', and a host ':' inside a name the card's '/'.
        for (char c : canon.substr(root.size() + 1)) result += c == '/' ? ':' : c == ':' ? '/' : c;
    }
    if (result.size() > kMaxPathBytes) return bdNamErr;
    volume = best->ref;
    fullPath = result;
    return noErr;
}

// ================================================================ catalog

namespace {

// The catalog entry of the item at rel, from its lstat.
void FillEntry(Volume& v, const std::string& rel, const struct stat& st, std::string name, FolderID parent,
               CatalogEntry& out) {
    out.name = std::move(name);
    out.parentID = parent;
    out.isFolder = S_ISDIR(st.st_mode);
    out.isRegularFile = S_ISREG(st.st_mode);
    out.isLink = S_ISLNK(st.st_mode);
    out.folderID = out.isFolder ? IdFor(v, rel) : 0;
    out.dataSize = S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
    out.locked = IsLocked(st);
    const std::string host = HostOf(v, rel);
    out.finderInfo = ReadFinderInfo(host, st);
    out.modDate = int64_t(st.st_mtim.tv_sec);
    out.modDateNanos = int32_t(st.st_mtim.tv_nsec);
    out.hostDevice = uint64_t(st.st_dev);
    out.hostInode = uint64_t(st.st_ino);
    out.userAccess = 0;
    if (out.isFolder) {
        if (faccessat(AT_FDCWD, host.c_str(), R_OK | X_OK, AT_EACCESS) != 0)
            out.userAccess |= kNoSeeFolders | kNoSeeFiles;
        if (IsReadOnly(v) || faccessat(AT_FDCWD, host.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            out.userAccess |= kNoMakeChanges;
        if (st.st_uid != geteuid()) out.userAccess |= kNotOwner;
    }
}

}  // namespace

OSErr GetIndexedEntry(VolumeRef volume, FolderID folder, int index, CatalogEntry& out) {
    if (auto inj = Enter(Op::Catalog)) return inj->error;
    Volume* v = FindVolume(volume, true);
    if (!v) return nsvErr;
    if (index < 1) return paramErr;
    std::string rel;
    if (!FolderRel(*v, folder, rel)) return dirNFErr;
    std::vector<std::string> names;
    if (!ListHost(HostOf(*v, rel), names)) return dirNFErr;
    if (size_t(index) > names.size()) return fnfErr;
    const std::string& n = names[size_t(index) - 1];
    const std::string childRel = rel.empty() ? n : rel + "/" + n;
    struct stat st;
    if (lstat(HostOf(*v, childRel).c_str(), &st) != 0) return fnfErr;
    FillEntry(*v, childRel, st, ToCardName(n), folder, out);
    return noErr;
}

OSErr GetEntryInfo(const FSSpec& spec, CatalogEntry& out) {
    if (auto inj = Enter(Op::Catalog)) return inj->error;
    Volume* v = nullptr;
    std::string rel, host;
    if (OSErr err = Locate(spec, v, rel, host); err != noErr) return err;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FromErrno(errno, fnfErr);
    FillEntry(*v, rel, st, spec.parID == kRootParentID ? v->name : spec.name, spec.parID, out);
    return noErr;
}

OSErr GetFileTypeCreator(const FSSpec& spec, FourCC& type, FourCC& creator) {
    if (auto inj = Enter(Op::Catalog)) return inj->error;
    Volume* v = nullptr;
    std::string rel, host;
    if (OSErr err = Locate(spec, v, rel, host); err != noErr) return err;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FromErrno(errno, fnfErr);
    const FinderInfo info = ReadFinderInfo(host, st);
    type = creator = 0;
    for (size_t i = 0; i < 4; ++i) {
        type = (type << 8) | info[i];
        creator = (creator << 8) | info[4 + i];
    }
    return noErr;
}

// The item a specification names, which must exist on a writable volume.
OSErr LocateForChange(const FSSpec& spec, Volume*& v, std::string& rel, std::string& host, struct stat& st) {
    if (OSErr err = Locate(spec, v, rel, host); err != noErr) return err;
    if (lstat(host.c_str(), &st) != 0) return FromErrno(errno, fnfErr);
    if (IsReadOnly(*v)) return wPrErr;
    return noErr;
}

OSErr SetFinderInfo(const FSSpec& spec, const FinderInfo& info) {
    if (auto inj = Enter(Op::SetInfo)) return inj->error;
    Volume* v = nullptr;
    std::string rel, host;
    struct stat st;
    if (OSErr err = LocateForChange(spec, v, rel, host, st); err != noErr) return err;
    return WriteFinderInfo(host, st, info);
}

OSErr SetLocked(const FSSpec& spec, bool locked) {
    if (auto inj = Enter(Op::SetInfo)) return inj->error;
    Volume* v = nullptr;
    std::string rel, host;
    struct stat st;
    if (OSErr err = LocateForChange(spec, v, rel, host, st); err != noErr) return err;
    if (S_ISLNK(st.st_mode)) return paramErr;
    const mode_t mode = st.st_mode & 07777;
    const mode_t wanted = locked ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : IsLocked(st) ? mode | S_IWUSR : mode;
    if (wanted != mode && fchmodat(AT_FDCWD, host.c_str(), wanted, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
    return noErr;
}

OSErr SetModDate(const FSSpec& spec, int64_t seconds) {
    if (auto inj = Enter(Op::SetInfo)) return inj->error;
    Volume* v = nullptr;
    std::string rel, host;
    struct stat st;
    if (OSErr err = LocateForChange(spec, v, rel, host, st); err != noErr) return err;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), 0}};
    if (utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
    return noErr;
}

// ================================================================ items

OSErr CreateFile(const FSSpec& spec, FourCC creator, FourCC type) {
    if (auto inj = Enter(Op::Create)) return inj->error;
    Volume* v = nullptr;
    std::string rel, host;
    if (OSErr err = Locate(spec, v, rel, host); err != noErr) return err;
    if (rel.empty()) return dupFNErr;
    if (IsReadOnly(*v)) return wPrErr;
    const int fd = open(host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return FromErrno(errno);
    StoreTypeCreator(fd, type, creator);
    close(fd);
    ++v->catalogChanges;
    return noErr;
}

OSErr CreateFolder(const FSSpec& spec, FolderID& newFolder) {
    if (auto inj = Enter(Op::Create)) return inj->error;
    Volume* v = nullptr;
    std::string rel, host;
    if (OSErr err = Locate(spec, v, rel, host); err != noErr) return err;
    if (rel.empty()) return dupFNErr;
    if (IsReadOnly(*v)) return wPrErr;
    if (mkdir(host.c_str(), 0777) != 0) return FromErrno(errno);
    struct stat st;
    if (lstat(host.c_str(), &st) == 0) S().finderInfo.erase({st.st_dev, st.st_ino});
    newFolder = IdFor(*v, rel);
    ++v->catalogChanges;
    return noErr;
}

OSErr DeleteItem(const FSSpec& spec) {
    if (auto inj = Enter(Op::Delete)) return inj->error;
    Volume* v = nullptr;
    std::string rel, host;
    if (OSErr err = Locate(spec, v, rel, host); err != noErr) return err;
    if (rel.empty()) return paramErr;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FromErrno(errno, fnfErr);
    if (IsReadOnly(*v)) return wPrErr;
    if (IsLocked(st)) return fLckdErr;
    for (auto& [ref, fork] : S().forks)
        if (fork.hostPath == host) return fBsyErr;
    if (S_ISDIR(st.st_mode) ? rmdir(host.c_str()) != 0 : unlink(host.c_str()) != 0) return FromErrno(errno);
    if (st.st_nlink <= 1 || S_ISDIR(st.st_mode)) S().finderInfo.erase({st.st_dev, st.st_ino});
    ++v->catalogChanges;
    return noErr;
}

OSErr RenameItem(const FSSpec& spec, std::string_view newName) {
    if (auto inj = Enter(Op::Rename)) return inj->error;
    if (newName.empty() || IsBadName(newName) || newName.find(':') != std::string_view::npos) return bdNamErr;
    Volume* v = nullptr;
    std::string rel, host;
    struct stat st;
    if (OSErr err = LocateForChange(spec, v, rel, host, st); err != noErr) return err;
    if (rel.empty()) return paramErr;
    if (IsLocked(st)) return fLckdErr;
    const std::string parent = ParentRel(rel);
    const std::string dir = HostOf(*v, parent);
    const std::string leaf = parent.empty() ? rel : rel.substr(parent.size() + 1);
    const std::string newLeaf = ToHostName(newName);
    if (newLeaf == leaf) return noErr;
    // Another item that answers to the name is a duplicate. When only the
    // case changes, the item itself answers to it too: it is alone when no
    // other name of the folder is the same ignoring case (a host that ignores
    // case may even show it under a second inode number through FUSE).
    bool itself = false;
    std::string existing;
    if (LookUp(dir, newName, existing)) {
        if (!EqualNoCase(newLeaf, leaf)) return dupFNErr;
        std::vector<std::string> names;
        if (!ListHost(dir, names)) return ioErr;
        itself = std::count_if(names.begin(), names.end(),
                               [&](const std::string& n) { return EqualNoCase(n, newLeaf); }) == 1;
        if (!itself) return dupFNErr;
    }
    const std::string target = Join(dir, newLeaf);
    if (renameat2(AT_FDCWD, host.c_str(), AT_FDCWD, target.c_str(), itself ? 0 : RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL || itself) return FromErrno(errno);
        // A filesystem without no-replace renames: the look-up above found no item there.
        if (rename(host.c_str(), target.c_str()) != 0) return FromErrno(errno);
    }
    FollowRename(*v, rel, parent.empty() ? newLeaf : parent + "/" + newLeaf, host, target);
    ++v->catalogChanges;
    return noErr;
}

// ================================================================ forks

OSErr OpenFork(const FSSpec& spec, int permission, ForkRef& out) {
    if (auto inj = Enter(Op::Open)) return inj->error;
    if (permission != kReadPermission && permission != kReadWritePermission) return paramErr;
    const bool writable = permission == kReadWritePermission;
    Volume* v = nullptr;
    std::string rel, host;
    if (OSErr err = Locate(spec, v, rel, host); err != noErr) return err;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FromErrno(errno, fnfErr);
    // Only regular files: opening a FIFO or a device could block or act.
    if (!S_ISREG(st.st_mode)) return notAFileErr;
    if (writable && IsReadOnly(*v)) return wPrErr;
    // A locked card file has no write bit; root could write it regardless.
    if (writable && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return fLckdErr;
    const int fd = open(host.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return FromErrno(errno);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return notAFileErr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    State& s = S();
    if (s.forks.size() >= size_t(INT16_MAX)) {
        close(fd);
        return ioErr;
    }
    ForkRef ref = s.lastFork;
    do {
        ref = ref >= INT16_MAX ? ForkRef(1) : ForkRef(ref + 1);
    } while (s.forks.count(ref));
    s.lastFork = ref;
    s.forks[ref] = Fork{fd, v->ref, writable, host};
    out = ref;
    return noErr;
}

OSErr GetForkSize(ForkRef fork, int64_t& size) {
    if (auto inj = Enter(Op::Other)) return inj->error;
    Fork* f = FindFork(fork);
    if (!f) return rfNumErr;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return ioErr;
    size = st.st_size;
    return noErr;
}

OSErr ReadFork(ForkRef fork, int64_t offset, int64_t count, void* buffer, int64_t& actual) {
    actual = 0;
    const auto inj = Enter(Op::Read);
    Fork* f = FindFork(fork);
    if (!f) return rfNumErr;
    if (offset < 0 || count < 0) return offset < 0 ? posErr : paramErr;
    auto* p = static_cast<uint8_t*>(buffer);
    if (inj && inj->partialBytes <= 0) return inj->error;
    if (count == 0) return noErr;
    if (OSErr err = Renewed(*f, Fork::Last::Read, offset); err != noErr) return err;
    const int64_t wanted = inj ? std::min(inj->partialBytes, count) : count;
    OSErr result = noErr;
    while (actual < wanted) {
        const ssize_t n = pread(f->fd, p + actual, size_t(wanted - actual), off_t(offset + actual));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result = n < 0 ? ioErr : eofErr;
            break;
        }
        actual += n;
    }
    Transferred(*f, Fork::Last::Read, offset + actual, result == ioErr);
    return inj ? inj->error : result;
}

OSErr WriteFork(ForkRef fork, int64_t offset, int64_t count, const void* buffer, int64_t& actual) {
    actual = 0;
    const auto inj = Enter(Op::Write);
    Fork* f = FindFork(fork);
    if (!f) return rfNumErr;
    if (!f->writable) return wrPermErr;
    if (offset < 0 || count < 0) return offset < 0 ? posErr : paramErr;
    if (inj && inj->partialBytes <= 0) return inj->error;
    Volume* v = FindVolume(f->volume);
    if (!v) return nsvErr;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return ioErr;
    if (offset > st.st_size && count > 0) {
        const int64_t gap = offset - st.st_size;
        if (RoomUnderCapacity(*v, f->fd, st.st_size, gap) < gap) return dskFulErr;
        if (OSErr err = WriteZeros(*f, st.st_size, offset); err != noErr) return err;
    }
    const auto* p = static_cast<const uint8_t*>(buffer);
    const int64_t size = std::max<int64_t>(st.st_size, offset);
    if (inj) {
        WriteFrom(*f, p, std::min(inj->partialBytes, count), offset, size, actual);
        return inj->error;
    }
    const int64_t room = RoomUnderCapacity(*v, f->fd, offset, count);
    if (OSErr err = WriteFrom(*f, p, room, offset, size, actual); err != noErr) return err;
    return room < count ? dskFulErr : noErr;
}

OSErr SetForkSize(ForkRef fork, int64_t size) {
    const auto inj = Enter(Op::SetSize);
    Fork* f = FindFork(fork);
    if (!f) return rfNumErr;
    if (!f->writable) return wrPermErr;
    if (size < 0) return paramErr;
    if (inj) return inj->error;
    Volume* v = FindVolume(f->volume);
    if (!v) return nsvErr;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return ioErr;
    if (size > st.st_size) {
        if (RoomUnderCapacity(*v, f->fd, st.st_size, size - st.st_size) < size - st.st_size) return dskFulErr;
        if (!v->refusesGrowingTruncate) {
            if (ftruncate(f->fd, off_t(size)) == 0) return noErr;
            // A full volume stays full however the zeros are written.
            if (errno == ENOSPC || errno == EDQUOT) return dskFulErr;
        }
        return WriteZeros(*f, st.st_size, size);
    }
    if (ftruncate(f->fd, off_t(size)) != 0) return FromErrno(errno);
    if (size < st.st_size) f->last = Fork::Last::Unknown;
    return noErr;
}

OSErr SyncFork(ForkRef fork) {
    const auto inj = Enter(Op::Sync);
    Fork* f = FindFork(fork);
    if (!f) return rfNumErr;
    if (inj) return inj->error;
    if (fsync(f->fd) != 0) return FromErrno(errno);
    return noErr;
}

OSErr SyncFolder(VolumeRef volume, FolderID folder) {
    const auto inj = Enter(Op::Sync);
    Volume* v = FindVolume(volume, true);
    if (!v) return nsvErr;
    std::string rel;
    if (!FolderRel(*v, folder, rel)) return dirNFErr;
    if (inj) return inj->error;
    return SyncHostFolder(HostOf(*v, rel));
}

OSErr StartWriteBack(ForkRef fork, int64_t offset, int64_t count) {
    const auto inj = Enter(Op::WriteBack);
    Fork* f = FindFork(fork);
    if (!f) return rfNumErr;
    if (offset < 0 || count < 0) return paramErr;
    if (inj) return inj->error;
    if (count == 0) return noErr;
    // A host without it (EINVAL, ENOSYS, ESPIPE) has nothing to start; the
    // bytes go at the next sync all the same.
    if (sync_file_range(f->fd, off_t(offset), off_t(count), SYNC_FILE_RANGE_WRITE) != 0 && errno == EIO) return ioErr;
    return noErr;
}

// Host file systems on which room beyond a file's end is ordinary and
// journalled, and given back by a truncation to the file's own size.
bool KeepsRoomBeyondTheEnd(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    switch (uint64_t(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case TMPFS_MAGIC: return true;
    default: return false;
    }
}

// Gives back the room set aside beyond the file's end, up to `reservedEnd`:
// a truncation to the file's own size. False when the host could not; the
// room is then only wasted until the file is cut or deleted.
bool GiveBackRoom(int fd, int64_t reservedEnd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    return st.st_size >= reservedEnd || ftruncate(fd, st.st_size) == 0;
}

OSErr ReserveForkSpace(ForkRef fork, int64_t size) {
    const auto inj = Enter(Op::Reserve);
    Fork* f = FindFork(fork);
    if (!f) return rfNumErr;
    if (!f->writable) return wrPermErr;
    if (size < 0) return paramErr;
    if (inj) return inj->error;
    struct stat st;
    if (fstat(f->fd, &st) != 0 || size <= st.st_size || !KeepsRoomBeyondTheEnd(f->fd)) return noErr;
    if (fallocate(f->fd, FALLOC_FL_KEEP_SIZE, st.st_size, size - st.st_size) != 0) {
        // A host that ran out of room part of the way keeps what it got.
        GiveBackRoom(f->fd, size);
        return noErr;
    }
    f->reservedEnd = std::max(f->reservedEnd, size);
    return noErr;
}

OSErr CloseFork(ForkRef fork) {
    const auto inj = Enter(Op::Close);
    auto it = S().forks.find(fork);
    if (it == S().forks.end()) return rfNumErr;
    const int fd = it->second.fd;
    if (it->second.reservedEnd > 0) GiveBackRoom(fd, it->second.reservedEnd);
    S().forks.erase(it);
    // The descriptor goes whatever close reports; retrying could close another.
    const bool failed = close(fd) != 0;
    if (inj) return inj->error;
    return failed ? ioErr : noErr;
}

int OpenForkCount() { return int(S().forks.size()); }

// ================================================================ test seams

const CallCounters& Counters() { return S().counters; }

void ResetCounters() { S().counters = CallCounters{}; }

void FailNthCall(Op op, uint64_t n, OSErr error, int64_t partialBytes) {
    if (n == 0 || op == Op::Count) return;
    S().injections.push_back(Injection{op, S().counters[op] + n, error, partialBytes});
}

void AtCallNumber(uint64_t n, std::function<void()> hook) { S().hooks.emplace_back(n, std::move(hook)); }

void SkipVolumeRefsForTest(int count) {
    State& s = S();
    s.nextRef = std::max<int32_t>(s.nextRef - std::max(count, 0), int32_t(INT16_MIN) - 1);
}

void HideHostMountsForTest(bool hide) { S().hideHostMounts = hide; }

void ResetTestSeams() {
    S().injections.clear();
    S().hooks.clear();
    S().hideHostMounts = false;
    ResetCounters();
}

}  // namespace FM
