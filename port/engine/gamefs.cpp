// The game file system: loose-file overlay over the archive pair.
#include "engine/gamefs.h"

#include <filesystem>
#include <system_error>

namespace {

// Lower-cases ASCII letters only, byte by byte, whatever the locale.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

bool GameFs::open(const std::string& dir) {
  dir_ = dir;
  loose_.clear();  // the index describes this folder only
  // Of two files whose names differ only in case, the later listed wins.
  for (const std::string& rel : Data_List(dir)) loose_[ascii_lower(rel)] = dir + "/" + rel;
  return wad_.open(dir);
}

bool GameFs::isNonWad(std::string_view name, bool strict) {
  const std::string n = ascii_lower(name);
  auto has = [&n](std::string_view part) { return n.find(part) != std::string::npos; };
  if (has(".tbq")) return true;
  if (n.starts_with("jp/")) return true;  // before any backslash turns into '/'
  if (has("nhbzoqjapanese") || has("iphone_hel_20x20_lrg")) return true;
  if (strict) return false;
  return has("iphone_hel");
}

std::string GameFs::loosePath(std::string_view name) const {
  std::string key = ascii_lower(name);
  for (char& c : key)
    if (c == '\\') c = '/';
  auto it = loose_.find(key);
  return it == loose_.end() ? std::string() : it->second;
}

bool GameFs::exists(std::string_view name) const {
  if (isNonWad(name, strict) && !loosePath(name).empty()) return true;
  return wad_.exists(name);
}

bool GameFs::read(std::string_view name, std::vector<uint8_t>& out) {
  if (isNonWad(name, strict)) {
    std::string path = loosePath(name);
    if (!path.empty()) return Data_ReadAll(path, out);
  }
  return wad_.read(name, out);
}

GameFs::Problem GameFs::problem(std::string_view name) const {
  if (isNonWad(name, strict)) {
    if (const std::string path = loosePath(name); !path.empty()) return {path, Data_FileProblem(path)};
  }
  const std::string toc = dir_ + "/rom.toc", wadPath = dir_ + "/rom.wad";
  if (std::string reason = Data_FileProblem(toc); !reason.empty()) return {toc, reason};
  const Wad::Entry* e = wad_.find(name);
  if (!e) {
    // A table that ends inside a record was cut short; a whole one that
    // lacks the name is not the game's.
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(Data_HostPath(toc), ec);
    if (!ec && size % Wad::kRecordSize != 0) return {toc, "truncated"};
    return {toc, "invalid (no " + std::string(name) + " listed)"};
  }
  if (std::string reason = Data_FileProblem(wadPath); !reason.empty()) return {wadPath, reason};
  if (uint64_t(e->offset) + e->size > wad_.file().size()) {
    return {wadPath, "truncated (" + std::string(name) + " runs past its end)"};
  }
  return {wadPath, ""};
}

void GameFs::reportProblem(std::string_view name, const std::string& refusal) const {
  const Problem at = problem(name);
  if (at.reason.empty()) {
    Data_ReportProblem(at.path, std::string(name) + " " + refusal);
  } else if (at.reason.find(name) != std::string::npos) {
    Data_ReportProblem(at.path, at.reason);
  } else {
    Data_ReportProblem(at.path, at.reason + " (reading " + std::string(name) + ")");
  }
}
