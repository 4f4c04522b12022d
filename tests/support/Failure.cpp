/*
 * Passes failure messages to one replaceable reporter, kept as a static inside Reporter() so that
 * it exists at first use, even during static initialisation; an empty function brings stderr back.
 */
#include "support/Failure.h"

#include <cstdio>
#include <utility>

namespace QVTest {

namespace {

std::function<void(const std::string&)>& Reporter() {
    static std::function<void(const std::string&)> reporter;
    return reporter;
}

}  // namespace

void ReportFailure(const std::string& what) {
    if (Reporter())
        Reporter()(what);
    else
        std::fprintf(stderr, "test support: %s\n", what.c_str());
}

void SetFailureReporter(std::function<void(const std::string&)> reporter) { Reporter() = std::move(reporter); }

}  // namespace QVTest
