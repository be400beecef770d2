// Text decoding helpers for names taken from outside (archive entries, paths).
//   utf8_lossy(bytes) -> valid UTF-8, each malformed sequence replaced by U+FFFD
//   cp437_to_utf8(bytes) -> UTF-8 text of code page 437 bytes (ASCII kept as is)
//   append_utf8(out, code_point)
#pragma once

#include <string>
#include <string_view>

namespace dizoda {

std::string utf8_lossy(std::string_view bytes);
std::string cp437_to_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t code_point);

}  // namespace dizoda
