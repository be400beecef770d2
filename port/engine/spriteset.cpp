/*
 * Parses a sprite set (a u32 count followed by fixed-size records), picks the scale of a PNG sheet
 * from its name, and builds the message that says why a set and its PNG in a data folder cannot be
 * used.
 */
#include "engine/spriteset.h"

#include <algorithm>
#include <string>

#include "engine/datafile.h"
#include "engine/gamefs.h"
#include "engine/picture.h"

bool SpriteSet::parse(std::span<const uint8_t> bytes) {
  sprites.clear();
  if (bytes.size() < 4) return false;
  // Held in 64 bits so that 4 + kRecordSize * count cannot wrap for any stored count.
  const uint64_t count = le32(bytes.data());
  // The size must match exactly, so trailing bytes fail as well as missing ones.
  if (bytes.size() != 4 + kRecordSize * count) return false;
  sprites.resize(count);
  for (uint64_t i = 0; i < count; ++i)
    std::copy_n(&bytes[4 + kRecordSize * i], kRecordSize, sprites[i].bytes.begin());
  return true;
}

int SpriteSet::pngScaleFor(std::string_view name) {
  std::string n(name);
  for (char& c : n)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const auto has = [&n](std::string_view part) { return n.find(part) != std::string::npos; };
  // ss_ anywhere wins over the 1:1 rules below: jp/ss_x.png gives 2.
  if (has("ss_")) return 2;
  // The Japanese sheets and the large 20x20 font were drawn at 1:1.
  if (n.starts_with("jp/") || has("nhbzoqjapanese") || has("iphone_hel_20x20_lrg")) return 1;
  return 2;
}

std::string SpriteSheet_Problem(const std::string& dataDir, std::string_view setName, std::string_view pngName,
                                size_t minSprites) {
  GameFs fs;
  fs.open(dataDir);  // a loose set serves without the archive pair
  std::vector<uint8_t> bytes;
  SpriteSet set;
  const GameFs::Problem at = fs.problem(setName);
  // The problem is looked up before the read so that its path can head the message.
  if (!fs.read(setName, bytes))
    return at.path + ": " + (at.reason.empty() ? std::string(setName) + " unreadable" : at.reason);
  if (!set.parse(bytes)) return at.path + ": " + std::string(setName) + " invalid (not a sprite set)";
  if (set.sprites.size() < minSprites) {
    return at.path + ": " + std::string(setName) + " has " + std::to_string(set.sprites.size()) + " sprites, " +
           std::to_string(minSprites) + " needed";
  }
  const std::string png = dataDir + "/" + std::string(pngName);
  if (std::string problem = Data_FileProblem(png); !problem.empty()) return png + ": " + problem;
  RgbaPicture picture;
  if (!Data_ReadAll(png, bytes) || !Picture_Decode(bytes, picture))
    return png + ": invalid (not a picture that decodes)";
  // An empty string means both files are usable.
  return "";
}
