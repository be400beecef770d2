/*
 * Reads the character data out of the sibling game's archive. It parses the pedestrian section of
 * the definitions text into model-to-dictionary pairs, joins the pedestrian animation bank with
 * the first chunk of each bike bank, collects the lower-case texture names of a model, and maps
 * dictionary and texture pairs to texture file paths. Model parsing is layered: read_chunk bounds
 * one chunk inside its parent, model_texture_names finds each atomic's material list, and
 * collect_texture_names walks the materials below it. Every name that later becomes part of an
 * output path passes check_resource_name.
 */
#include "wby/wby_characters.h"
#include "base/le.h"

#include <algorithm>

#include <fmt/format.h>

#include "wby/wby_util.h"

namespace dizoda {

namespace {

// A chunk header is type at offset 0 and content size at offset 4, both little-endian; read_chunk
// reads no other header bytes.
constexpr size_t kChunkHeaderSize = 12;
constexpr std::string_view kAnimMagic = "ANPK";
constexpr size_t kGeometryHeaderSize = 20;    // the material list's distance is at content offset 16
// Only the low 20 bits of the stored distance count: a stored 0xF0000040 puts the list 0x40 bytes
// after the geometry content start.
constexpr uint32_t kMaterialListMask = 0xFFFFF;

// Upper case, '.' and '/' all fail, so the callers here lower a name before checking it.
bool is_name_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// Names that some file systems reserve for devices.
bool is_device_name(std::string_view name) {
  if (name == "con" || name == "prn" || name == "aux" || name == "nul") return true;
  // Matches com1 to com9 and lpt1 to lpt9; "com0" and "com10" pass.
  return name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) && name[3] >= '1' && name[3] <= '9';
}

// Views the bytes without copying, so the result lives only as long as `bytes`; malformed UTF-8
// fails with `error` as its message.
std::expected<std::string_view, PortError> utf8_text(std::span<const uint8_t> bytes, std::string_view error) {
  const std::string_view text = wby::as_text(bytes);
  if (!wby::valid_utf8(text)) return std::unexpected(wby_error(error));
  return text;
}

// A WAD file that must be UTF-8 text.
std::expected<std::string, PortError> read_wad_text(const WbyApk& apk, std::string_view name,
                                                    std::string_view invalid, const CancelFlag& cancel) {
  auto bytes = read_wad_file(apk, name, cancel);
  if (!bytes) return std::unexpected(bytes.error());
  auto text = utf8_text(*bytes, invalid);
  if (!text) return std::unexpected(text.error());
  // Copied, since the view points into `bytes`, which goes away on return.
  return std::string(*text);
}

// One bike bank cut to its first animation chunk, padded length included.
std::expected<std::span<const uint8_t>, PortError> first_anim_chunk(std::span<const uint8_t> bank) {
  // The magic is checked before the length, so a bank shorter than 4 bytes reports a bad magic
  // rather than truncation.
  if (bank.size() < 4 || wby::as_text(bank.first(4)) != kAnimMagic) {
    return std::unexpected(wby_error("invalid bike animation bank"));
  }
  if (bank.size() < 8) return std::unexpected(wby_error("truncated resource"));
  // The 8 header bytes plus the stored length, rounded up to a multiple of 4 in 64 bits so a
  // stored 0xFFFFFFFF cannot wrap; a stored 13 gives 8 + 13 = 21, padded to 24.
  const uint64_t length = (8 + uint64_t{le32(bank, 4)} + 3) & ~uint64_t{3};
  if (length > bank.size()) return std::unexpected(wby_error("truncated bike animations"));
  return bank.first(static_cast<size_t>(length));
}

// A texture's name: its string's text before the first NUL, lower-cased.
std::expected<std::string, PortError> texture_name(std::span<const uint8_t> content) {
  // The whole content must be UTF-8, bytes after the first NUL included; "Skin" followed by NUL
  // padding becomes "skin".
  auto text = utf8_text(content, "invalid texture name");
  if (!text) return std::unexpected(text.error());
  std::string name = wby::ascii_lower(wby::before_nul(*text));
  if (auto r = check_resource_name(name); !r) return std::unexpected(r.error());
  return name;
}

}  // namespace

std::expected<void, PortError> check_resource_name(std::string_view name) {
  // Because '.' and '/' are refused, a checked name cannot leave its folder when used as one path
  // part.
  if (name.empty() || is_device_name(name) || !std::all_of(name.begin(), name.end(), is_name_byte)) {
    return std::unexpected(wby_error("invalid character resource name"));
  }
  return {};
}

std::expected<CharacterDefs, PortError> read_character_defs(const WbyApk& apk, const CancelFlag& cancel) {
  auto text = read_wad_text(apk, "data/default.ide", "invalid character definitions", cancel);
  if (!text) return std::unexpected(text.error());

  CharacterDefs defs;
  bool in_peds = false;
  for (const std::string_view raw : wby::split_lines(*text)) {
    // Drops everything from '#' on, trims Unicode white space and lowers ASCII, so "PEDS  #
    // people" becomes "peds".
    const std::string line = wby::ascii_lower(wby::trim_white_space(raw.substr(0, raw.find('#'))));
    // "peds" opens the section and "end" closes it; rows elsewhere, and lines without a comma, are
    // skipped.
    if (line == "end" || line == "peds") {
      in_peds = line == "peds";
      continue;
    }
    if (!in_peds || line.find(',') == std::string::npos) continue;
    const auto fields = wby::split_fields(line, ',');
    // Field 1 is the model and field 2 its dictionary; one short row fails the whole read.
    if (fields.size() < 3) return std::unexpected(wby_error("invalid character definition"));
    const std::string_view model = wby::trim_white_space(fields[1]);
    const std::string_view txd = wby::trim_white_space(fields[2]);
    if (model == "null") continue;
    if (auto r = check_resource_name(model); !r) return std::unexpected(r.error());
    if (auto r = check_resource_name(txd); !r) return std::unexpected(r.error());
    // A repeated model keeps its last row's dictionary.
    defs.insert_or_assign(std::string(model), std::string(txd));
  }
  // "player" always maps to dictionary "player", whatever the definitions said.
  defs.insert_or_assign("player", "player");
  // Every model outside kWbyCharacters is dropped, so at most fourteen entries remain.
  std::erase_if(defs, [](const auto& def) {
    return std::find(kWbyCharacters.begin(), kWbyCharacters.end(), def.first) == kWbyCharacters.end();
  });
  return defs;
}

std::expected<std::vector<uint8_t>, PortError> merge_bike_banks(const WbyApk& apk, const ImgDirectory& img,
                                                                const CancelFlag& cancel) {
  // The pedestrian bank comes first, unchanged, and each bike bank's first chunk is appended in
  // kWbyBikeBanks order.
  auto merged = read_wad_file(apk, "anim/ped.ifp", cancel);
  if (!merged) return std::unexpected(merged.error());
  for (const std::string_view name : kWbyBikeBanks) {
    const auto found = img.find(std::string(name));
    if (found == img.end()) return std::unexpected(wby_error("missing bike animations"));
    // The whole bank is read, though only its first chunk is kept.
    auto bank = read_apk_range(apk, found->second.offset, found->second.size, cancel);
    if (!bank) return std::unexpected(bank.error());
    auto chunk = first_anim_chunk(*bank);
    if (!chunk) return std::unexpected(chunk.error());
    merged->insert(merged->end(), chunk->begin(), chunk->end());
  }
  return merged;
}

std::expected<ModelChunk, PortError> read_chunk(std::span<const uint8_t> model, size_t start, size_t end) {
  if (end < start || end > model.size() || end - start < kChunkHeaderSize) {
    return std::unexpected(wby_error("truncated model chunk"));
  }
  const uint32_t size = le32(model, start + 4);
  // Compared against the remaining space instead of adding to start, so a huge size cannot
  // overflow; with start 0 and end 100, a size of 88 fits (content 12 to 100) and 89 fails.
  if (size > end - start - kChunkHeaderSize) return std::unexpected(wby_error("invalid model chunk"));
  // content_end never passes `end`, so callers step to the next sibling by moving their cursor to
  // content_end.
  return ModelChunk{le32(model, start), start + kChunkHeaderSize, start + kChunkHeaderSize + size};
}

std::expected<TextureNames, PortError> model_texture_names(std::span<const uint8_t> model) {
  // The top chunk must fit the model from offset 0; its children are walked in order and only
  // atomics are looked into.
  auto top = read_chunk(model, 0, model.size());
  if (!top) return std::unexpected(top.error());
  TextureNames names;
  for (size_t p = top->content_start; p < top->content_end;) {
    auto atomic = read_chunk(model, p, top->content_end);
    if (!atomic) return std::unexpected(atomic.error());
    p = atomic->content_end;
    if (atomic->type != kChunkAtomic) continue;

    // An atomic's first child is skipped; the chunk right after it must be the geometry.
    auto first = read_chunk(model, atomic->content_start, atomic->content_end);
    if (!first) return std::unexpected(first.error());
    auto geometry = read_chunk(model, first->content_end, atomic->content_end);
    if (!geometry) return std::unexpected(geometry.error());
    if (geometry->type != kChunkGeometry) return std::unexpected(wby_error("missing geometry"));

    const size_t g = geometry->content_start;
    if (g + kGeometryHeaderSize > model.size()) return std::unexpected(wby_error("truncated resource"));
    // The offset is relative to the geometry content start, and the list found there must still
    // lie within the atomic.
    const size_t list_at = g + (le32(model, g + 16) & kMaterialListMask);
    auto materials = read_chunk(model, list_at, atomic->content_end);
    if (!materials) return std::unexpected(materials.error());
    if (materials->type != kChunkMaterialList) return std::unexpected(wby_error("missing materials"));
    // Names from every atomic go into one set, so a texture shared by several parts is listed
    // once.
    if (auto r = collect_texture_names(model, materials->content_start, materials->content_end, false, names); !r) {
      return std::unexpected(r.error());
    }
  }
  return names;
}

std::expected<void, PortError> collect_texture_names(std::span<const uint8_t> model, size_t start, size_t end,
                                                     bool inside_texture, TextureNames& names) {
  // Materials and textures nest as deep as the model says, so the walk keeps
  // its own stack instead of recursing: a crafted model cannot exhaust the
  // thread's stack.
  struct Level {
    size_t p;
    size_t end;
    bool inside_texture;
  };
  std::vector<Level> levels{{start, end, inside_texture}};
  while (!levels.empty()) {
    Level& level = levels.back();
    // Each pass either pops a level or moves its cursor past a chunk of at least 12 bytes, so the
    // walk always ends.
    if (level.p >= level.end) {
      levels.pop_back();
      continue;
    }
    auto chunk = read_chunk(model, level.p, level.end);
    if (!chunk) return std::unexpected(chunk.error());
    // The cursor moves before any push_back, which may reallocate and leave `level` dangling.
    level.p = chunk->content_end;
    const auto content = model.subspan(chunk->content_start, chunk->content_end - chunk->content_start);
    if (level.inside_texture && chunk->type == kChunkString) {
      auto name = texture_name(content);
      if (!name) return std::unexpected(name.error());
      names.insert(std::move(*name));
      levels.pop_back();  // only a texture's first string names it
    } else if (chunk->type == kChunkTexture || chunk->type == kChunkMaterial) {
      levels.push_back({chunk->content_start, chunk->content_end, chunk->type == kChunkTexture});
    }
  }
  return {};
}

std::expected<TextureMapping, PortError> read_texture_mapping(const WbyApk& apk, const CancelFlag& cancel) {
  auto text = read_wad_text(apk, "master_texture_mapping_process.csv", "invalid texture mapping", cancel);
  if (!text) return std::unexpected(text.error());

  TextureMapping mapping;
  for (const std::string_view line : wby::split_lines(*text)) {
    // Columns are path, dictionary and texture; any row with fewer than three fields, an empty
    // line in the middle included, fails the whole mapping.
    const auto fields = wby::split_fields(line, ',');
    if (fields.size() < 3) return std::unexpected(wby_error("invalid texture mapping row"));
    const std::string path(fields[0]);
    // Lowered to match the lower-case names from the definitions and models; the path keeps its
    // case.
    std::string texture = wby::ascii_lower(fields[2]);
    // The texture is copied into the pair key here, before the next line moves it into by_name.
    mapping.by_pair.insert_or_assign({wby::ascii_lower(fields[1]), texture}, path);
    mapping.by_name.emplace(std::move(texture), path);
  }
  return mapping;
}

std::expected<std::string, PortError> resolve_texture(const TextureMapping& mapping, std::string_view dictionary,
                                                      std::string_view texture) {
  // The exact pair wins; the texture alone is the fallback, giving the first row that named it
  // under any dictionary.
  const std::string* path = nullptr;
  if (auto found = mapping.by_pair.find({std::string(dictionary), std::string(texture)});
      found != mapping.by_pair.end()) {
    path = &found->second;
  } else if (auto by_name = mapping.by_name.find(std::string(texture)); by_name != mapping.by_name.end()) {
    path = &by_name->second;
  } else {
    return std::unexpected(wby_error(fmt::format("missing texture {}", texture)));
  }
  // The path must be exactly "dir/name", each part valid once lowered; "Chars/Skin" passes and
  // comes back as "Chars/Skin".
  const auto parts = wby::split_fields(*path, '/');
  if (parts.size() != 2) return std::unexpected(wby_error("invalid texture path"));
  for (const std::string_view part : parts) {
    if (auto r = check_resource_name(wby::ascii_lower(part)); !r) return std::unexpected(r.error());
  }
  return *path;
}

std::string characters_list(const std::map<std::string, std::string>& characters) {
  std::string text;
  // Lines come in model order, as the map sorts by key; an empty map gives an empty string.
  for (const auto& [model, txd] : characters) text += fmt::format("{},{}\n", model, txd);
  return text;
}

}  // namespace dizoda
