// Reading what the plug-in host leaves behind: the lines of its log and the
// labels of the pause buttons; and its standard output, captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/plugins.h"

namespace pluginlog {

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

inline std::vector<std::string> labels(const std::vector<PluginPauseButton>& buttons) {
  std::vector<std::string> out;
  for (const auto& b : buttons) out.push_back(b.label);
  return out;
}

// Standard output captured while it lives. It stops capturing also when an
// exception leaves the test, so that the test fails by name instead of the
// next capture aborting the whole run.
class CapturedStdout {
 public:
  CapturedStdout() { testing::internal::CaptureStdout(); }
  ~CapturedStdout() {
    if (!taken_) testing::internal::GetCapturedStdout();
  }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  std::string take() {
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

}  // namespace pluginlog
