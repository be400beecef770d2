// A small but complete synthetic sibling game: the fourteen character models
// with their texture dictionaries and textures, the four bike banks, the
// pedestrian bank and the texture mapping, packed into a scrambled
// data_main.wad inside an APK. Tests change the parts they need first.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/wby_writer.h"

namespace testkit {

inline constexpr std::string_view kTestWbyPackage = "com.brightforgegames.nhbwby";
inline constexpr std::string_view kTestWbyVersion = "2.4.379";

struct WbyCharacter {
  std::string model;
  std::string txd;
  std::vector<std::string> textures;
};

struct WbySample {
  std::vector<WbyCharacter> characters;      // as written to data/default.ide and the model archive
  std::string default_ide;                   // data/default.ide
  std::map<std::string, Bytes> img_files;    // models/nhb3.img: "<model>.dff" and the bike banks
  Bytes ped_ifp;                             // anim/ped.ifp
  std::string texture_mapping;               // master_texture_mapping_process.csv
  std::map<std::string, Bytes> wad_textures; // "textures_etc/<path>.pvr" -> bytes

  // A writer holding every file, so that a test can add more before building.
  WbyWadWriter wad() const;
  Bytes wad_bytes(WbyKey key) const { return wad().build(key); }
};

// Each character's textures are "<model>_body" and "<model>_head", mapped to
// "peds/<texture>"; female01 and female02 share the dictionary "female".
WbySample wby_sample();

// The sample with characters the game can load and draw: every model is the
// character writer's sample figure (2 tall, facing along y) with the one
// texture "<model>_body" in its kind's colour, and the banks hold every clip
// the enhancements mod draws, each bending the chest forward by an angle of
// its own (standing clips not at all).
WbySample wby_character_sample();
// A character's texture colour as 4-bit channels: the player green, the cop
// blue, the men yellow, the women magenta.
std::array<uint8_t, 3> wby_character_colour(std::string_view model);

// The bytes of the texture file that the sample maps a texture name to.
Bytes wby_sample_texture(std::string_view texture);

// The sibling APK: AndroidManifest.xml with the given bytes, then
// assets/data_main.wad stored.
Bytes wby_apk(std::span<const uint8_t> wad, std::span<const uint8_t> manifest);

// The sibling APK as the import accepts it: a compiled manifest of the
// sibling game's package and version, and the sample's WAD scrambled with `key`.
Bytes wby_sample_apk(const WbySample& sample, WbyKey key);

}  // namespace testkit
