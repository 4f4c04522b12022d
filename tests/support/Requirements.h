#pragma once

// What a test needs of the machine beyond the build: FUSE for a FAT file
// system, an X server for the whole program. Where it is missing the test
// fails under CI, where the machine must have it, and is skipped elsewhere;
// both say why.

#include <string>

namespace QVTest {

// Whether the environment variable CI is set (and not empty).
bool RunningUnderCI();

}  // namespace QVTest

// For GoogleTest tests: the support library itself does without GoogleTest.
#define QV_REQUIRE_ENVIRONMENT(problem)                        \
    do {                                                       \
        const std::string qvProblem = (problem);               \
        if (!qvProblem.empty()) {                              \
            if (QVTest::RunningUnderCI()) FAIL() << qvProblem; \
            GTEST_SKIP() << qvProblem;                         \
        }                                                      \
    } while (0)
