#pragma once

#include <functional>
#include <string>

namespace QVTest {

// How the support code reports an expectation that did not hold (a test
// volume with a file still open, a song that does not open, a file that
// cannot be written). The test main makes it a GoogleTest failure; without
// a reporter (the benchmarks) it is printed to stderr, and the caller's own
// check of the result stops the run.
void ReportFailure(const std::string& what);
void SetFailureReporter(std::function<void(const std::string&)> reporter);

}  // namespace QVTest
