#pragma once

// Runs an external tool (sox, sndfile-info, python3) from an argument
// vector, never through a shell, and captures what it prints.

#include <string>
#include <vector>

namespace QVTest {

struct ToolResult {
    int exitCode = -1;  // -1 when the tool could not be started or was killed
    std::string out;
    std::string err;
};

ToolResult RunTool(const std::vector<std::string>& argv);

// True when the program is found on PATH.
bool HaveTool(const std::string& name);

}  // namespace QVTest
