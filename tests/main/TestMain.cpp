// Entry point of every test executable. It points the temporary folder and
// the settings and state folders into the build tree and puts Qt on the offscreen
// platform before any test runs, so that no test reads or leaves state
// elsewhere and GUI tests need no display. What the test support reports
// fails the test that is running. The sanitizer settings are in
// cmake/SanitizerDefaults.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/Failure.h"

int main(int argc, char** argv) {
    setenv("TMPDIR", QV_TEST_TMP, 1);
    setenv("XDG_CONFIG_HOME", QV_TEST_CONFIG, 1);
    setenv("XDG_CACHE_HOME", QV_TEST_CONFIG "/cache", 1);
    setenv("XDG_STATE_HOME", QV_TEST_CONFIG "/state", 1);
    setenv("XDG_RUNTIME_DIR", QV_TEST_CONFIG "/runtime", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleMock(&argc, argv);
    QVTest::SetFailureReporter([](const std::string& what) { ADD_FAILURE() << what; });
    return RUN_ALL_TESTS();
}
