/*
 * Reads the ZIP payload linked into the program and installs files from it. The queries each open
 * their own archive over the given bytes. list_bundled_mods groups entries under mods/<folder>/
 * into BundledMod records. The install calls take the archive from open_payload and pass each
 * matching entry to extract, which turns the name into a safe relative path, creates folders and
 * writes the file with its run bit. The UTF-8 helpers let mod.ini lines be trimmed of Unicode
 * white space as well as ASCII.
 */
#include "lib/payload.h"

#include <map>

#include "base/files.h"
#include "base/io_error.h"
#include "base/text.h"

// The archive's bytes, linked in by the build (payload_data.S).
extern "C" const uint8_t zoq_payload_begin[];
extern "C" const uint8_t zoq_payload_end[];

namespace dizoda {
namespace {

namespace fs = std::filesystem;

// The game is about 9 MB; anything near this cap is not a payload of ours.
constexpr uint64_t kMaxEntryBytes = uint64_t(512) << 20;
// A mod.ini is read whole into memory and parsed, so its cap is far below the one for installed
// entries.
constexpr uint64_t kMaxModIniBytes = uint64_t(1) << 20;
constexpr std::string_view kModsPrefix = "mods/";

PortError io_error(const std::error_code& ec) { return PortError::Io{IoError::from_error_code(ec)}; }

// Unicode's White_Space property.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The first code point of UTF-8 text and its length in bytes; a malformed
// byte counts as one character that is not white space.
std::pair<char32_t, size_t> first_code_point(std::string_view s) {
  const auto b = [&](size_t i) { return char32_t(uint8_t(s[i])); };
  const char32_t lead = b(0);
  // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4. A
  // stray continuation byte, or 0xF8 and above, gives 0 and is reported as U+FFFD.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // A tail too short for its lead is treated like a bad lead, so callers always advance by at
  // least one byte.
  if (length == 0 || length > s.size()) return {0xFFFD, 1};
  // Example: C3 A9 has length 2, so the lead keeps its low 5 bits (0x7F >> 2 = 0x1F), giving 0x03,
  // and the continuation byte adds 0x29 to make 0xE9.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {0xFFFD, 1};
    c = c << 6 | (b(i) & 0x3F);
  }
  return {c, length};
}

std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    auto [c, n] = first_code_point(s);
    if (!is_space(c)) break;
    s.remove_prefix(n);
  }
  // Going backwards, up to three continuation bytes are stepped over to find where the last
  // character starts. Trimming stops if that character is not white space or does not end exactly
  // at the end of the text. Example: a trailing E3 80 80 (U+3000) is found two bytes back and
  // removed whole.
  while (!s.empty()) {
    size_t start = s.size() - 1;
    while (start > 0 && (uint8_t(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
    auto [c, n] = first_code_point(s.substr(start));
    if (!is_space(c) || start + n != s.size()) break;
    s.remove_suffix(n);
  }
  return s;
}

// Every separator makes a boundary, so "a//b" gives "a", "", "b" and empty text gives one empty
// part. Callers count these parts.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    size_t to = text.find(at, from);
    parts.push_back(text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    if (to == std::string_view::npos) return parts;
    from = to + 1;
  }
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

std::expected<void, PortError> write_entry_file(const fs::path& path, std::span<const uint8_t> bytes,
                                                bool executable) {
  auto file = OutputFile::create(path);
  if (!file) return std::unexpected(PortError::Io{file.error()});
  auto done = file->write_all(bytes);
  // Entries stored with a run bit (the game) get one wherever they may be read.
  if (done && executable) done = file->make_executable();
  // Each step runs only if the previous one succeeded, and the first error is returned, so a
  // failure on closing is reported too.
  if (done) done = file->close();
  if (!done) return std::unexpected(PortError::Io{done.error()});
  return {};
}

// Extracts one entry into the work tree; unsafe names are skipped.
std::expected<void, PortError> extract(const ZipArchive& archive, size_t index, const fs::path& work_tree) {
  const ZipEntry& entry = archive.entry(index);
  // An entry whose stored name holds a NUL is skipped silently, like an unsafe name, and counts as
  // success.
  if (entry.raw_name.find('\0') != std::string::npos) return {};
  auto relative = safe_entry_path(entry.name);
  if (!relative) return {};
  const fs::path out = work_tree / *relative;
  std::error_code ec;
  // A name ending in either separator is a directory entry; only the folder is made.
  if (entry.name.ends_with('/') || entry.name.ends_with('\\')) {
    fs::create_directories(out, ec);
    if (ec) return std::unexpected(io_error(ec));
    return {};
  }
  fs::create_directories(out.parent_path(), ec);
  if (ec) return std::unexpected(io_error(ec));
  auto bytes = archive.read_all(index, kMaxEntryBytes);
  if (!bytes) return std::unexpected(PortError::from_zip(bytes.error()));
  // Any of the three execute bits (0111) in the stored Unix mode makes the written file
  // executable.
  return write_entry_file(out, *bytes, (entry.unix_mode() & 0111) != 0);
}

// The folder name of an entry under mods/: up to the next "/" or the end.
std::string_view mod_folder(std::string_view name) {
  // Callers pass only names that start with "mods/". Both "mods/A/x.ini" and "mods/A" give "A".
  std::string_view rest = name.substr(kModsPrefix.size());
  return rest.substr(0, rest.find('/'));
}

bool selected(std::string_view name, const std::optional<std::vector<std::string>>& selection) {
  // The mod menu is always picked, and having no selection picks everything. Otherwise the folder
  // must equal a pick byte for byte, so "a" does not pick "A".
  if (name == kModMenuEntry || !selection) return true;
  const std::string_view folder = mod_folder(name);
  for (const std::string& pick : *selection) {
    if (pick == folder) return true;
  }
  return false;
}

// Reads the lines of a mod.ini into `mod`; the name falls back to the folder.
void read_mod_ini(std::string_view text, BundledMod& mod) {
  for (std::string_view raw : split(text, '\n')) {
    const std::string_view line = trim(raw);
    // Comment lines (# or ;), section headers ([) and lines without "=" are skipped. Trimming
    // drops a trailing CR, so CRLF files read the same.
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    // A key given twice keeps its last value; unknown keys are ignored.
    if (key == "name") mod.name = value;
    else if (key == "version") mod.version = value;
    else if (key == "author") mod.author = value;
    else if (key == "description") mod.description = value;
    else if (key == "dll") mod.code = !value.empty();
  }
  // record sets folder before this call, so a mod.ini with no name line still yields a non-empty
  // name.
  if (mod.name.empty()) mod.name = mod.folder;
}

}  // namespace

std::span<const uint8_t> embedded_payload() {
  return {zoq_payload_begin, size_t(zoq_payload_end - zoq_payload_begin)};
}

std::expected<ZipArchive, PortError> open_payload(std::span<const uint8_t> payload) {
  auto archive = ZipArchive::open_memory(payload);
  if (!archive) return std::unexpected(PortError::from_zip(archive.error()));
  return std::move(*archive);
}

bool payload_has_game(std::span<const uint8_t> payload) {
  auto archive = ZipArchive::open_memory(payload);
  // False covers both a payload that does not open and a game entry that cannot be opened.
  return archive && archive->open_entry(kGameEntry).has_value();
}

std::vector<BundledMod> list_bundled_mods(std::span<const uint8_t> payload) {
  auto archive = ZipArchive::open_memory(payload);
  if (!archive) return {};
  std::map<std::string, BundledMod> mods;  // ordered by folder, byte for byte
  auto record = [&](std::string_view folder) -> BundledMod& {
    auto [it, added] = mods.try_emplace(std::string(folder));
    // folder is stored only the first time it is seen, so read_mod_ini can fall back to it.
    if (added) it->second.folder = folder;
    return it->second;
  };
  for (size_t i = 0; i < archive->size(); ++i) {
    const std::string& name = archive->entry(i).name;
    const std::vector<std::string_view> parts = split(name, '/');
    // At least mods/<folder>/<rest> with a non-empty folder is needed, so "mods/a" and "mods//x"
    // are passed over. Example: "mods/A/textures/b.png" splits into four parts.
    if (parts.size() <= 2 || parts[0] != "mods" || parts[1].empty()) continue;
    // Entries that fail to open are left out of both the mod list and the texture count.
    if (!archive->open_entry(i)) continue;
    // The two added bytes are the slashes after "mods" and after the folder, so rest is everything
    // below the folder.
    const std::string_view rest = std::string_view(name).substr(parts[0].size() + parts[1].size() + 2);
    if (rest == "mod.ini") {
      // Only these entries are inflated; pictures are counted by name.
      auto bytes = archive->read_all(i, kMaxModIniBytes);
      if (!bytes) continue;
      std::string text(bytes->begin(), bytes->end());
      // A mod.ini that lossy UTF-8 conversion would change is skipped.
      if (utf8_lossy(text) != text) continue;
      read_mod_ini(text, record(parts[1]));
    } else if (parts.size() == 4 && parts[2] == "textures" && lower_ascii(rest).ends_with(".png")) {
      ++record(parts[1]).textures;
    }
  }
  std::vector<BundledMod> out;
  for (auto& [folder, mod] : mods) {
    // Folders seen only through textures never got a name, so only folders with a readable mod.ini
    // are listed, in folder order.
    if (!mod.name.empty()) out.push_back(std::move(mod));
  }
  return out;
}

std::optional<fs::path> safe_entry_path(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name[0] == '/' || name[0] == '\\') return std::nullopt;  // absolute, or a network share
  // A letter followed by ':' marks a drive path such as "C:x", which is rejected even without a
  // separator.
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (drive) return std::nullopt;
  std::vector<std::string_view> kept;
  size_t from = 0;
  // Using <= runs once more after a trailing separator; the empty part this gives is dropped.
  // Example: "a/./b/../c" keeps a, keeps b, pops b, then keeps c, giving a/c. Both "../x" and
  // "a/.." give nothing.
  while (from <= name.size()) {
    size_t to = name.find_first_of("/\\", from);
    if (to == std::string_view::npos) to = name.size();
    const std::string_view part = name.substr(from, to - from);
    if (part == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    from = to + 1;
  }
  if (kept.empty()) return std::nullopt;
  fs::path out;
  // Parts are joined with the platform's separator, so a backslash in the entry name never reaches
  // the path.
  for (std::string_view part : kept) out /= fs::path(std::string(part));
  return out;
}

std::expected<void, PortError> install_game_exe(const ZipArchive& archive, const fs::path& work_tree) {
  for (size_t i = 0; i < archive.size(); ++i) {
    // Every entry with exactly this name is extracted, in archive order; the first failure stops
    // the loop.
    if (archive.entry(i).name != kGameEntry) continue;
    if (auto ok = extract(archive, i, work_tree); !ok) return ok;
  }
  return {};
}

std::expected<void, PortError> install_mods(const ZipArchive& archive, const fs::path& work_tree,
                                            const std::optional<std::vector<std::string>>& selection) {
  for (size_t i = 0; i < archive.size(); ++i) {
    const std::string& name = archive.entry(i).name;
    if (!name.starts_with(kModsPrefix) || !selected(name, selection)) continue;
    if (auto ok = extract(archive, i, work_tree); !ok) return ok;
  }
  return {};
}

}  // namespace dizoda
