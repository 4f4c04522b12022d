#pragma once

// The program once its QApplication exists: the folders given on the
// command line become volumes, listed before the mounted ones so that the
// first folder is the card opened at start-up; then the application runs.
// What keeps it from starting is said in one line on err.
#include <ostream>
#include <string>
#include <vector>

constexpr const char* kProgramName = "qv-converter";

// Exit statuses.
constexpr int kExitOK = 0;
constexpr int kExitCannotStart = 1;
constexpr int kExitBadArguments = 2;

int RunConverter(const std::vector<std::string>& folders, std::ostream& err);
