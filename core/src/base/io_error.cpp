/*
 * Builds IoError values: numbers from errno or from the system and generic categories get the
 * system's message plus "(os error N)", while other errors keep only their text, without a code.
 */
#include "base/io_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace dizoda {

namespace {

std::string trim_end(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

IoError IoError::from_errno(int code) {
  // std::generic_category's message is strerror's text, without the
  // thread-safety traps of calling strerror directly.
  std::string text = trim_end(std::generic_category().message(code));
  return IoError(code, fmt::format("{} (os error {})", text, code));
}

IoError IoError::from_error_code(const std::error_code& ec) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return from_errno(ec.value());
  }
  // A number from another category would mean something else as errno, so only its message is
  // kept.
  return message(trim_end(ec.message()));
}

IoError IoError::last_os_error() { return from_errno(errno); }

IoError IoError::message(std::string text) { return IoError(std::nullopt, std::move(text)); }

}  // namespace dizoda
