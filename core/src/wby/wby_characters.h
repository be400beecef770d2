// What the character import takes out of the sibling game's WAD besides the
// raw model files: the character definitions, the merged animation bank,
// the texture names of a model, and where each texture lies.
//   check_resource_name(name) -> ok, or "invalid character resource name"
//   read_character_defs(apk, cancel) -> model -> texture dictionary (only the fourteen kept names)
//   merge_bike_banks(apk, img, cancel) -> anim/ped.ifp followed by the four bike chunks
//   read_chunk(model, start, end) -> ModelChunk; model_texture_names(model) -> lower-case names
//   read_texture_mapping(apk, cancel) -> TextureMapping; resolve_texture(mapping, txd, texture) -> path
//   characters_list(characters) -> "model,txd\n" lines
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/port_error.h"
#include "wby/wby_archive.h"

namespace dizoda {

// The pedestrian characters that the import keeps.
inline constexpr std::array<std::string_view, 14> kWbyCharacters{
    "player", "cop", "male01", "male02", "male03", "b_man1", "worker1",
    "p_man1", "b_wom1", "p_wom1", "female01", "female02", "female03", "shopper1",
};

// The bike banks, in the order in which they follow the pedestrian bank.
inline constexpr std::array<std::string_view, 4> kWbyBikeBanks{"biked.ifp", "bikeh.ifp", "bikes.ifp", "bikev.ifp"};

// Model name -> texture dictionary name.
using CharacterDefs = std::map<std::string, std::string>;

// Model chunk types that the texture walk reads.
inline constexpr uint32_t kChunkString = 2;
inline constexpr uint32_t kChunkTexture = 6;
inline constexpr uint32_t kChunkMaterial = 7;
inline constexpr uint32_t kChunkMaterialList = 8;
inline constexpr uint32_t kChunkGeometry = 0x0F;
inline constexpr uint32_t kChunkAtomic = 0x14;

struct ModelChunk {
  uint32_t type = 0;
  size_t content_start = 0;
  size_t content_end = 0;
};

using TextureNames = std::set<std::string>;

// Where each texture lies: a path "dir/name" naming the WAD file
// "textures_etc/{path}.pvr".
struct TextureMapping {
  std::map<std::pair<std::string, std::string>, std::string> by_pair;  // (dictionary, texture) -> path; last row wins
  std::map<std::string, std::string> by_name;                          // texture -> path; first row wins
};

std::expected<void, PortError> check_resource_name(std::string_view name);

std::expected<CharacterDefs, PortError> read_character_defs(const WbyApk& apk, const CancelFlag& cancel);

std::expected<std::vector<uint8_t>, PortError> merge_bike_banks(const WbyApk& apk, const ImgDirectory& img,
                                                                const CancelFlag& cancel);

std::expected<ModelChunk, PortError> read_chunk(std::span<const uint8_t> model, size_t start, size_t end);
std::expected<TextureNames, PortError> model_texture_names(std::span<const uint8_t> model);
std::expected<void, PortError> collect_texture_names(std::span<const uint8_t> model, size_t start, size_t end,
                                                     bool inside_texture, TextureNames& names);

std::expected<TextureMapping, PortError> read_texture_mapping(const WbyApk& apk, const CancelFlag& cancel);
std::expected<std::string, PortError> resolve_texture(const TextureMapping& mapping, std::string_view dictionary,
                                                      std::string_view texture);

std::string characters_list(const std::map<std::string, std::string>& characters);

}  // namespace dizoda
