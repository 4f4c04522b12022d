/*
 * Reads the environment on each call; even CI=false counts as set.
 */
#include "support/Requirements.h"

#include <cstdlib>

namespace QVTest {

bool RunningUnderCI() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

}  // namespace QVTest
