#pragma once

// The program's bundle information: the key=value lines of its resource
// 'plst' 0, which the build writes (the version comes from the project's
// version there).
//   CFBundleShortVersionString=1.0.0
#include <optional>
#include <string>
#include <string_view>

namespace UBundle {

// The value of a key; none when the resource or the key is missing.
std::optional<std::string> GetInfoValue(std::string_view key);

}  // namespace UBundle
