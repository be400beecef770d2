/*
 * Tells whether the tools a test needs are present and whether CI is set. The TESTKIT_REQUIRE
 * macros combine the two to skip or fail a test.
 */
#include "testkit/tools.h"

#include <cstdlib>
#include <filesystem>

#include "testkit/subprocess.h"

namespace testkit {

std::string missing_tools(std::initializer_list<std::string> tools) {
  std::string missing;
  for (const std::string& tool : tools) {
    const bool there = tool.find('/') != std::string::npos ? std::filesystem::exists(tool) : have_program(tool);
    if (there) continue;
    if (!missing.empty()) missing += ", ";
    missing += tool;
  }
  return missing;
}

bool tools_required() {
  const char* ci = std::getenv("CI");
  // An empty CI counts as unset.
  return ci && *ci;
}

}  // namespace testkit
