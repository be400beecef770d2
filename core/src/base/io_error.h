// IoError: a failed file or stream operation, shown as the system's message
// with its code ("No such file or directory (os error 2)") or as a reader's
// own text ("Invalid checksum").
//   IoError::from_errno(int) / from_error_code(std::error_code) / last_os_error() / message(text)
//   text() -> display text, os_code() -> the system's code when there is one
#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace dizoda {

class IoError {
 public:
  static IoError from_errno(int code);
  // System and generic codes keep their number; other categories keep only their message.
  static IoError from_error_code(const std::error_code& ec);
  static IoError last_os_error();
  static IoError message(std::string text);

  const std::string& text() const { return text_; }
  std::optional<int> os_code() const { return code_; }

  friend bool operator==(const IoError&, const IoError&) = default;

 private:
  IoError(std::optional<int> code, std::string text) : code_(code), text_(std::move(text)) {}
  std::optional<int> code_;
  std::string text_;
};

}  // namespace dizoda
