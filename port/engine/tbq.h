// TBQ text tables: the game's numbered lists of UTF-16 strings (menus, HUD
// messages, mission texts). The code units are kept exactly as stored; their
// colour codes, icons and flag bits belong to the game text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TbqFile {
 public:
  // Reads the host file whole and parses it. False when the file cannot be
  // read (strings unchanged) or does not parse.
  bool load(const std::string& path);
  // Replaces strings with the table in bytes: "DS_TBQ", a u16 count, then
  // per string a u16 length in code units and the units. The file must end
  // exactly after the last record. A failure keeps the records that were
  // complete before it.
  bool parse(std::span<const uint8_t> bytes);

  // String i of the table at index i; users check the index themselves.
  std::vector<std::u16string> strings;

  // A string without the U+0000 units that pad it.
  static std::u16string trimmed(std::u16string text);
};
