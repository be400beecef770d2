// Decoding of the commands' JSON arguments, beside the shell's own helpers
// (text_arg, arg_error) so that every rejection reads the same:
// "invalid args `key` for command `name`: expected ...". A missing or
// mistyped argument is refused before the command runs.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/shell_args.h"

namespace dizoda {

// A boolean that must be present.
inline std::expected<bool, std::string> required_bool_arg(std::string_view command, const nlohmann::json& args,
                                                          std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_boolean()) return std::unexpected(arg_error(command, key, "a boolean"));
  return it->get<bool>();
}

// A text that may be missing or null.
inline std::expected<std::optional<std::string>, std::string> optional_text_arg(std::string_view command,
                                                                                const nlohmann::json& args,
                                                                                std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(arg_error(command, key, "a string or null"));
  return it->get<std::string>();
}

// A list of texts that may be missing or null.
inline std::expected<std::optional<std::vector<std::string>>, std::string> optional_text_list_arg(
    std::string_view command, const nlohmann::json& args, std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  auto refuse = [&] { return std::unexpected(arg_error(command, key, "a list of strings or null")); };
  if (!it->is_array()) return refuse();
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) return refuse();
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace dizoda
