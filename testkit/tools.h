// Tests that run a real tool (a cross compiler, aapt, zip, icotool, ...) to
// make or check a file. On a developer's machine a missing tool skips such a
// test; in CI (the environment variable CI set), where
// scripts/install-deps.sh installs every one of them, it fails the test.
#pragma once

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

namespace testkit {

// The tools that are missing, joined by ", " (empty when all are there). A
// name with a slash is a file that must exist; any other is a program that
// must be on PATH.
std::string missing_tools(std::initializer_list<std::string> tools);

// Whether a missing tool fails the test rather than skipping it.
bool tools_required();

}  // namespace testkit

// Skips (or, in CI, fails) the current test unless every tool is there. Use
// it in a test body or a fixture's SetUp().
#define TESTKIT_REQUIRE_TOOLS(...)                                                      \
  do {                                                                                  \
    const std::string testkit_missing_ = ::testkit::missing_tools({__VA_ARGS__});      \
    if (!testkit_missing_.empty()) {                                                    \
      if (::testkit::tools_required())                                                  \
        GTEST_FAIL() << "not installed: " << testkit_missing_                           \
                     << " (CI is set; scripts/install-deps.sh installs it)";            \
      GTEST_SKIP() << "not installed: " << testkit_missing_;                            \
    }                                                                                   \
  } while (false)

// Skips (or, in CI, fails) the current test when the window it needs could
// not be opened: CI runs every test under a virtual display.
#define TESTKIT_REQUIRE_WINDOW(open)                                                    \
  do {                                                                                  \
    if (!(open)) {                                                                      \
      if (::testkit::tools_required())                                                  \
        GTEST_FAIL() << "the window did not open (CI is set; tests run under xvfb-run)"; \
      GTEST_SKIP() << "no display";                                                     \
    }                                                                                   \
  } while (false)
