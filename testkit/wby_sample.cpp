#include "testkit/wby_sample.h"

#include "testkit/axml_writer.h"
#include "testkit/zip_writer.h"

namespace testkit {

namespace {

constexpr std::string_view kModels[] = {
    "player", "cop", "male01", "male02", "male03", "b_man1", "worker1",
    "p_man1", "b_wom1", "p_wom1", "female01", "female02", "female03", "shopper1",
};

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace

Bytes wby_sample_texture(std::string_view texture) { return text_bytes("PVR!" + std::string(texture)); }

WbySample wby_sample() {
  WbySample s;
  for (std::string_view model : kModels) {
    const std::string txd = model.starts_with("female0") && model != "female03" ? "female" : std::string(model);
    s.characters.push_back({std::string(model), txd, {std::string(model) + "_body", std::string(model) + "_head"}});
  }

  s.default_ide = "# characters of the sibling game\nobjs\n1, lamppost, street, 100\nend\npeds\n";
  for (size_t i = 0; i < s.characters.size(); ++i) {
    const WbyCharacter& c = s.characters[i];
    s.default_ide += std::to_string(i) + ", " + c.model + ", " + c.txd + ", CIVMALE, STAT_STREET\n";
    s.img_files[c.model + ".dff"] = wby_model({{c.textures[0]}, {c.textures[1]}});
    for (const std::string& texture : c.textures) {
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

WbyWadWriter WbySample::wad() const {
  WbyImgWriter img;
  for (const auto& [name, bytes] : img_files) img.add(name, bytes);
  WbyWadWriter w;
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
  return wby_apk(sample.wad_bytes(key), binary_manifest(std::string(kTestWbyPackage), std::string(kTestWbyVersion)));
}

}  // namespace testkit
