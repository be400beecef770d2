/*
 * Builds a synthetic sibling-game data set and packs it for tests. wby_sample lists each model as
 * a ped in an IDE text and gives each a placeholder two-atomic model, two textures and their
 * mapping rows. It also adds four bike banks and a pedestrian bank, each a single animation chunk.
 * wby_character_sample starts from that result and overwrites the models, body textures and banks
 * with loadable figures, solid-colour textures and clips that bend the chest. WbySample::wad packs
 * the IMG files into an IMG/DIR pair and puts every file into a WAD writer. wby_apk and
 * wby_sample_apk wrap the scrambled WAD and a manifest in a zip.
 */
#include "testkit/wby_sample.h"

#include <cmath>

#include "testkit/axml_writer.h"
#include "testkit/character_writer.h"
#include "testkit/zip_writer.h"

namespace testkit {

namespace {

// Order matters: each model's position here becomes its ped id in default.ide, from 0 for player
// up to 13 for shopper1.
constexpr std::string_view kModels[] = {
    "player", "cop", "male01", "male02", "male03", "b_man1", "worker1",
    "p_man1", "b_wom1", "p_wom1", "female01", "female02", "female03", "shopper1",
};

// Copies the characters only, with no terminator, so "abc" gives three bytes.
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Forward bend in degrees for each pedestrian clip; the standing clips use 0 so the chest stays
// upright.
const struct {
  std::string_view clip;
  float bend;
} kClipBends[] = {
    {"IDLE_stance", 0},      {"woman_idlestance", 0}, {"WALK_player", 20},    {"WALK_civi", 20},
    {"WOMAN_walknorm", 20},  {"run_player", 40},      {"run_civi", 40},       {"woman_run", 40},
    {"sprint_civi", 55},     {"getup", 30},           {"getup_front", 30},    {"KO_skid_front", 90},
    {"KO_skid_back", 90},    {"commando_roll", 80},   {"CAR_getin_LHS", 10},  {"CAR_getin_RHS", 10},
    {"CAR_getout_LHS", 10},  {"CAR_getout_RHS", 10},  {"CAR_open_LHS", 10},   {"CAR_open_RHS", 10},
};
// Suffixes joined to a bank prefix, so "BIKEd_" and "Ride" give the clip "BIKEd_Ride".
constexpr std::string_view kBikeClips[] = {"Ride", "Still", "pushes", "jumponL", "jumponR", "getoffLHS", "getoffRHS"};

// The chest (node 1) held bent forward by `degrees` for one second.
CharClip bent_clip(std::string name, float degrees) {
  // A rotation quaternion holds the sine and cosine of half the turn, so this is degrees/2 in
  // radians: 90 degrees gives pi/4, about 0.785.
  const float half = degrees * float(M_PI) / 360.0f;
  // Turns about the second axis with a negative sine and the cosine last; for 90 degrees this is
  // {0, -0.707, 0, 0.707}.
  const std::array<float, 4> rotation = {0, -std::sin(half), 0, std::cos(half)};
  CharTrack chest;
  chest.nodeId = 1;
  // Two keys at times 0 and 1 with the same rotation hold the pose for the whole clip.
  chest.keys = {{0, rotation, {}}, {1, rotation, {}}};
  CharClip clip;
  clip.name = std::move(name);
  clip.tracks = {chest};
  return clip;
}

// Builds one pack with all seven bike clips at 45 degrees, each named with the prefix.
Bytes bike_bank(std::string_view prefix) {
  CharPack pack;
  for (std::string_view suffix : kBikeClips)
    pack.clips.push_back(bent_clip(std::string(prefix) + std::string(suffix), 45));
  return character_bank({pack});
}

}  // namespace

// The name follows the "PVR!" prefix, so different textures give different bytes.
Bytes wby_sample_texture(std::string_view texture) { return text_bytes("PVR!" + std::string(texture)); }

WbySample wby_sample() {
  WbySample s;
  for (std::string_view model : kModels) {
    // female01 and female02 map to the shared dictionary "female"; female03 and every other model
    // use their own name.
    const std::string txd = model.starts_with("female0") && model != "female03" ? "female" : std::string(model);
    s.characters.push_back({std::string(model), txd, {std::string(model) + "_body", std::string(model) + "_head"}});
  }

  // The peds section is left open here; the loop below adds one line per character, and the append
  // after the loop closes it.
  s.default_ide = "# characters of the sibling game\nobjs\n1, lamppost, street, 100\nend\npeds\n";
  for (size_t i = 0; i < s.characters.size(); ++i) {
    const WbyCharacter& c = s.characters[i];
    // Index 0 gives the line "0, player, player, CIVMALE, STAT_STREET".
    s.default_ide += std::to_string(i) + ", " + c.model + ", " + c.txd + ", CIVMALE, STAT_STREET\n";
    // Two atomics, one material each: the body texture first, then the head texture.
    s.img_files[c.model + ".dff"] = wby_model({{c.textures[0]}, {c.textures[1]}});
    for (const std::string& texture : c.textures) {
      // For cop this gives the row "peds/cop_body,cop,cop_body,1".
      s.texture_mapping += "peds/" + texture + "," + c.txd + "," + texture + ",1\n";
      s.wad_textures["textures_etc/peds/" + texture + ".pvr"] = wby_sample_texture(texture);
    }
  }
  s.default_ide += "end\n";

  for (std::string_view bank : {"biked.ifp", "bikeh.ifp", "bikes.ifp", "bikev.ifp"}) {
    // Trailing bytes after the chunk are not part of the merged bank.
    Bytes bytes = wby_anim_chunk(text_bytes("anims of " + std::string(bank)));
    bytes.push_back(0xEE);
    s.img_files[std::string(bank)] = bytes;
  }
  s.ped_ifp = wby_anim_chunk(text_bytes("pedestrian anims"));
  return s;
}

std::array<uint8_t, 3> wby_character_colour(std::string_view model) {
  if (model == "player") return {3, 12, 3};
  if (model == "cop") return {3, 3, 12};
  const bool woman = model.starts_with("female") || model.ends_with("_wom1") || model == "shopper1";
  return woman ? std::array<uint8_t, 3>{12, 3, 12} : std::array<uint8_t, 3>{12, 10, 2};
}

WbySample wby_character_sample() {
  WbySample s = wby_sample();
  for (WbyCharacter& c : s.characters) {
    const std::string texture = c.model + "_body";
    // Only the body texture is replaced. The head textures and head mapping rows from wby_sample
    // stay in the sample but are no longer used by these models.
    CharacterFile figure = character_sample();
    figure.textures = {texture};
    s.img_files[c.model + ".dff"] = figure.bytes();
    // An 8 by 8 texture of one colour chosen by the model's kind.
    s.wad_textures["textures_etc/peds/" + texture + ".pvr"] = pvr_solid(8, 8, wby_character_colour(c.model)).bytes();
  }
  CharPack peds;
  // All clips go into one pack, each bent by its own angle from kClipBends.
  for (const auto& c : kClipBends) peds.clips.push_back(bent_clip(std::string(c.clip), c.bend));
  s.ped_ifp = character_bank({peds});
  // These replace the single-chunk bike banks that wby_sample put under the same names.
  s.img_files["biked.ifp"] = bike_bank("BIKEd_");
  s.img_files["bikeh.ifp"] = bike_bank("BIKEh_");
  s.img_files["bikes.ifp"] = bike_bank("BIKEs_");
  s.img_files["bikev.ifp"] = bike_bank("BIKEv_");
  return s;
}

WbyWadWriter WbySample::wad() const {
  WbyImgWriter img;
  // std::map iterates in name order, so the IMG sectors follow alphabetical order, not the order
  // the files were inserted.
  for (const auto& [name, bytes] : img_files) img.add(name, bytes);
  WbyWadWriter w;
  // The fixed files go in first in this order, then the textures in path order; the writer is
  // returned unbuilt so a caller can add more.
  w.add("data/default.ide", default_ide)
      .add("models/nhb3.img", img.img())
      .add("models/nhb3.dir", img.dir())
      .add("anim/ped.ifp", ped_ifp)
      .add("master_texture_mapping_process.csv", texture_mapping);
  for (const auto& [name, bytes] : wad_textures) w.add(name, bytes);
  return w;
}

Bytes wby_apk(std::span<const uint8_t> wad, std::span<const uint8_t> manifest) {
  ZipWriter zip;
  zip.add({.name = "AndroidManifest.xml", .data = Bytes(manifest.begin(), manifest.end()), .deflate = true});
  zip.add({.name = "assets/data_main.wad", .data = Bytes(wad.begin(), wad.end())});
  return zip.bytes();
}

Bytes wby_sample_apk(const WbySample& sample, WbyKey key) {
  // The WAD is built and scrambled with the key before zipping; the manifest is compiled from the
  // test package and version constants.
  return wby_apk(sample.wad_bytes(key), binary_manifest(std::string(kTestWbyPackage), std::string(kTestWbyVersion)));
}

}  // namespace testkit
