// Tests that need a tool from outside the tree: a command, a Python module or
// a font that tools/setup.sh installs.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

// Whether the tests run under continuous integration (CI set, as CI services
// do), where tools/setup.sh has run.
inline bool TestUnderCi() {
    const char* const ci = getenv("CI");
    return ci && *ci && strcmp(ci, "0") != 0 && strcmp(ci, "false") != 0;
}

// Ends a test whose tool is missing; call it as "return TestLackTool(...)".
// On a developer's machine the test is skipped; under CI a missing tool is a
// fault of the machine, and a test that skipped there would pass unseen.
inline void TestLackTool(const std::string& what) {
    if (TestUnderCi())
        GTEST_FAIL() << what << " is missing (tools/setup.sh installs it)";
    GTEST_SKIP() << what << " is missing (tools/setup.sh installs it)";
}
