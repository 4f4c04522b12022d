#include "support/TempFolder.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace QVTest {

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes PatternBytes(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + i / 251 + seed);
    return b;
}

TempFolder::TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : QV_TEST_TMP) + "/qv-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder in " + pattern);
    mPath = pattern;
}

TempFolder::~TempFolder() { RemoveTree(mPath); }

std::string TempFolder::HostPath(std::string_view rel) const {
    if (rel.empty()) return mPath;
    return mPath + "/" + std::string(rel);
}

void TempFolder::MakeFolder(std::string_view rel) const {
    std::string path = mPath;
    const std::string r(rel);
    size_t start = 0;
    while (true) {
        const size_t slash = r.find('/', start);
        const std::string part = r.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
            path += "/" + part;
            mkdir(path.c_str(), 0777);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
}

void TempFolder::WriteFile(std::string_view rel, const Bytes& bytes) const {
    const std::string r(rel);
    if (const size_t slash = r.find_last_of('/'); slash != std::string::npos) MakeFolder(r.substr(0, slash));
    // A new file in place of the old rather than the old one truncated:
    // fusefat loses a write that follows a truncation through the same open
    // file, as O_TRUNC is.
    unlink(HostPath(rel).c_str());
    std::ofstream out(HostPath(rel), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + HostPath(rel));
}

Bytes TempFolder::ReadFile(std::string_view rel) const {
    // In one read of the file's size: byte by byte takes seconds for the
    // larger files in a sanitized build.
    std::ifstream in(HostPath(rel), std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + HostPath(rel));
    Bytes bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + HostPath(rel));
    return bytes;
}

bool TempFolder::Exists(std::string_view rel) const {
    struct stat st;
    return lstat(HostPath(rel).c_str(), &st) == 0;
}

void TempFolder::SetMode(std::string_view rel, unsigned mode) const { chmod(HostPath(rel).c_str(), mode_t(mode)); }

namespace {
int RemoveOne(const char* path, const struct stat*, int flag, struct FTW*) {
    if (flag == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0;
}
int OpenUp(const char* path, const struct stat* st, int flag, struct FTW*) {
    if (flag == FTW_D || flag == FTW_DNR) chmod(path, (st->st_mode & 07777) | 0700);
    return 0;
}
}  // namespace

bool RemoveTree(const std::string& path) {
    // Folders a test made unwritable must open up before their contents go.
    nftw(path.c_str(), OpenUp, 16, FTW_PHYS);
    nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    struct stat st;
    return lstat(path.c_str(), &st) != 0;
}

}  // namespace QVTest
