// How the game's loaders read a named file of the data folder: names that
// match a few fixed patterns (text tables, Japanese assets, some fonts) are
// served by a loose file beside the archive when one exists; every other
// name comes from rom.toc/rom.wad. Each loader keeps one for its whole load.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/wad.h"

class GameFs {
 public:
  // Indexes the loose files of dir and opens its archive pair. The index is
  // filled either way; the result is that of Wad::open.
  bool open(const std::string& dir);

  // Whether a name may be served by a loose file.
  static bool isNonWad(std::string_view name, bool strict);
  // The full path of the loose file for a name, or "".
  std::string loosePath(std::string_view name) const;
  bool exists(std::string_view name) const;
  // The loose file when the name qualifies and one exists (no fall-back to
  // the archive if it fails to read); otherwise the archive entry.
  bool read(std::string_view name, std::vector<uint8_t>& out);

  // Why read(name) fails: the file at fault (the loose file, rom.toc or
  // rom.wad) and the reason; an empty reason when it reads.
  struct Problem {
    std::string path;
    std::string reason;
  };
  Problem problem(std::string_view name) const;
  // One line on standard error for a name that did not load: the file at
  // fault and its problem, or, when the bytes were read but refused, the
  // name with refusal ("truncated", "invalid").
  void reportProblem(std::string_view name, const std::string& refusal) const;

  const Wad& wad() const { return wad_; }
  const std::string& dir() const { return dir_; }
  // Lower-cased relative path ('/' separators) → full path as listed.
  const std::map<std::string, std::string>& loose() const { return loose_; }

  // Only the game-text font loader sets this: then of the fonts only the
  // large 20x20 one may be loose.
  bool strict = false;

 private:
  Wad wad_;
  std::string dir_;
  std::map<std::string, std::string> loose_;
};
