// Small byte and text helpers shared by the sibling-game readers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dizoda::wby {

std::string_view as_text(std::span<const uint8_t> bytes);

bool valid_utf8(std::string_view bytes);

// Bytes A to Z lowered; every other byte (0x80 and up too) kept.
std::string ascii_lower(std::string_view text);

// The text before the first NUL byte, or all of it.
std::string_view before_nul(std::string_view text);

// Lines cut at "\n"; "\r\n" counts as "\n", a final "\n" adds no empty line,
// and a lone "\r" at the very end stays part of the last line.
std::vector<std::string_view> split_lines(std::string_view text);

// Fields between every `separator` (n separators give n + 1 fields).
std::vector<std::string_view> split_fields(std::string_view text, char separator);

// Unicode white space removed at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace dizoda::wby
