// Arguments of the shell's own facilities, checked before anything runs;
// a wrong one is the shell's own failure text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dizoda {

inline std::string arg_error(std::string_view command, std::string_view key, std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: expected " +
         std::string(expected);
}

// A text argument; `fallback` (when given) stands in for a missing or null one.
inline std::expected<std::string, std::string> text_arg(std::string_view command, const nlohmann::json& args,
                                                        std::string_view key, const char* fallback = nullptr) {
  auto it = args.find(key);
  if ((it == args.end() || it->is_null()) && fallback) return std::string(fallback);
  if (it == args.end() || !it->is_string()) return std::unexpected(arg_error(command, key, "a string"));
  return it->get<std::string>();
}

inline std::expected<bool, std::string> bool_arg(std::string_view command, const nlohmann::json& args,
                                                 std::string_view key, bool fallback) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) return std::unexpected(arg_error(command, key, "a boolean"));
  return it->get<bool>();
}

}  // namespace dizoda
