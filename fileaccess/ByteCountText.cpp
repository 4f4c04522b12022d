/*
 * Turns byte counts into text with one decimal; both units share one formatter and differ in
 * divisor and suffix.
 */
#include "fileaccess/ByteCountText.h"

#include <charconv>

namespace QVLib {

namespace {

void Format(std::string& out, uint32_t bytes, double per, const char* unitText, bool unit) {
    // The largest count, in kilobytes, gives "4194304.0", so 32 characters are ample.
    char text[32];
    // to_chars never looks at the locale.
    const auto result = std::to_chars(text, text + sizeof text, bytes / per, std::chars_format::fixed, 1);
    out.assign(text, result.ptr);
    if (unit) out += unitText;
}

}  // namespace

void FormatKiloBytes(std::string& out, uint32_t bytes, bool unit) { Format(out, bytes, 1024.0, " KB", unit); }

void FormatMegaBytes(std::string& out, uint32_t bytes, bool unit) { Format(out, bytes, 1048576.0, " MB", unit); }

}  // namespace QVLib
