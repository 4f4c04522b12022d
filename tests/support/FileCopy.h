#pragma once

#include <string>

namespace QVTest {

// Plain buffered copy with read(2) and write(2), as a file manager does: the
// yardstick the transfer benchmarks measure themselves against.
void CopyFile(const std::string& from, const std::string& to);

}  // namespace QVTest
