#pragma once

#include <cstdint>
#include <string>

namespace QVLib {

// The byte count in kilobytes (1024 bytes) with one decimal, "1.5", followed
// by " KB" when `unit` is set. Always a '.' as the decimal point, whatever
// the locale.
void FormatKiloBytes(std::string& out, uint32_t bytes, bool unit);

// The same in megabytes (1048576 bytes), " MB".
void FormatMegaBytes(std::string& out, uint32_t bytes, bool unit);

}  // namespace QVLib
