/*
 * Converts between length-prefixed and plain strings, turns colon paths into file specifications,
 * and parses and compares names. Both routines that shorten text take their cut from
 * Utf8CutLength, so neither splits a character. CompareNoCase is CompareNoCaseN without a
 * practical limit. Nothing is kept between calls.
 */
#include "fileaccess/PathUtils.h"

#include <algorithm>
#include <cstring>

#include "fileaccess/VolumeSpace.h"

namespace QVLib {

namespace {

unsigned char UpperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

char* PStrToCStr(char* out, const unsigned char* source) {
    const size_t length = source[0];
    std::memcpy(out, source + 1, length);
    out[length] = '\0';
    return out;
}

size_t Utf8CutLength(std::string_view text, size_t maximum) {
    if (text.size() <= maximum) return text.size();
    // Only a longer text gets here, so text[maximum] exists. For the bytes 61 C3 A9 and a maximum
    // of 2, text[2] is a continuation byte, text[1] is not, and the cut is 1.
    size_t length = maximum;
    // Step back over continuation bytes so that the cut falls before the
    // first byte of a character.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

uint32_t CStrToPStr(unsigned char* out, std::string_view source) {
    const size_t length = Utf8CutLength(source, 255);
    out[0] = static_cast<unsigned char>(length);
    std::memcpy(out + 1, source.data(), length);
    return static_cast<uint32_t>(length);
}

FM::OSErr MakeFSSpecFromPath(FM::VolumeRef volume, std::string_view path, FM::FSSpec& out) {
    return FM::MakeFSSpec(volume, FM::kRootFolderID, path, out);
}

FM::OSErr DeleteFileByPath(FM::VolumeRef volume, std::string_view path) {
    FM::FSSpec spec;
    const FM::OSErr err = MakeFSSpecFromPath(volume, path, spec);
    // A missing item gives fnfErr with a filled spec, so the error has to be tested, not the spec.
    if (err != FM::noErr) return err;
    return FM::DeleteItem(spec);
}

bool ParseDigits(std::string_view text, uint32_t& out, int32_t n) {
    out = 0;
    if (n < 1) return true;
    const size_t count = std::min(text.size(), static_cast<size_t>(n));
    if (count == 0 || text[0] < '0' || text[0] > '9') return false;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[i];
        // With n = 4, "1a23" gives 123: the 'a' uses up a place. A value beyond 32 bits wraps.
        if (c >= '0' && c <= '9') out = out * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

int32_t CompareNoCase(std::string_view a, std::string_view b) { return CompareNoCaseN(a, b, UINT32_MAX); }

int32_t CompareNoCaseN(std::string_view a, std::string_view b, uint32_t n) {
    // Two empty texts give 0. With one side empty the result is positive whichever side it is, so
    // it shows a difference, not an order.
    if (a.empty()) return static_cast<int32_t>(b.size());
    if (b.empty()) return static_cast<int32_t>(a.size());
    // Compared as NUL-terminated texts: a NUL ends either side.
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = i < a.size() ? UpperAscii(static_cast<unsigned char>(a[i])) : 0;
        const unsigned char cb = i < b.size() ? UpperAscii(static_cast<unsigned char>(b[i])) : 0;
        // "ab" against "abc" differs at index 2, where the ended side counts as 0: 0 - 'C' = -67.
        if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
        if (ca == 0) return 0;
    }
    return 0;
}

bool GetFreeBytes(FM::VolumeRef volume, uint64_t& out) {
    FM::VolumeRef realVolume = 0;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    if (FileMgr::GetVolumeSpace(volume, nullptr, realVolume, freeBytes, totalBytes) != FM::noErr) return false;
    out = freeBytes;
    return true;
}

namespace FileMgr {

void TruncatePString(unsigned char* destination, const unsigned char* source, uint16_t maximum) {
    if (destination == nullptr || source == nullptr) return;
    const std::string_view text(reinterpret_cast<const char*>(source + 1), source[0]);
    const size_t length = Utf8CutLength(text, maximum);
    // Regions may overlap when both strings are one, hence memmove; the length byte is replaced
    // last.
    std::memmove(destination + 1, source + 1, length);
    destination[0] = static_cast<unsigned char>(length);
}

}  // namespace FileMgr

}  // namespace QVLib
