// Entry point of every test executable. It points the temporary folder and
// the settings folder into the build tree and puts Qt on the offscreen
// platform before any test runs, so that no test reads or leaves state
// elsewhere and GUI tests need no display. What the test support reports
// fails the test that is running.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/Failure.h"

extern "C" {
// Sanitizer settings are read before main runs, so they are compiled in.
const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Leaks inside system libraries that Qt loads are not ours; our own code
// gets no suppression.
const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Core.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libdbus-1.so\n";
}
}

int main(int argc, char** argv) {
    setenv("TMPDIR", QV_TEST_TMP, 1);
    setenv("XDG_CONFIG_HOME", QV_TEST_CONFIG, 1);
    setenv("XDG_CACHE_HOME", QV_TEST_CONFIG "/cache", 1);
    setenv("XDG_RUNTIME_DIR", QV_TEST_CONFIG "/runtime", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleMock(&argc, argv);
    QVTest::SetFailureReporter([](const std::string& what) { ADD_FAILURE() << what; });
    return RUN_ALL_TESTS();
}
