/*
 * Reads the package and the android:versionName of an APK manifest. parse_manifest sends input
 * whose first byte after ASCII white space is '<' to the text reader, and everything else to
 * parse_binary_manifest. That reader checks the file header and walks the top-level chunks in
 * order. Each string pool chunk is decoded, as UTF-8 or UTF-16, into the list that later start
 * elements index. The first start element named manifest ends the walk with its attributes. Every
 * failure is one of the manifest_text messages.
 */
#include "apk/manifest.h"
#include "base/le.h"

#include <string>
#include <vector>

#include "base/text.h"

namespace dizoda {

namespace {

using Result = std::expected<ManifestInfo, std::string>;

constexpr uint16_t kXmlFileType = 0x0003;
constexpr uint16_t kStringPoolType = 0x0001;
constexpr uint16_t kStartElementType = 0x0102;
constexpr uint32_t kNoIndex = 0xFFFFFFFF;
constexpr uint8_t kStringDataType = 0x03;
constexpr uint32_t kUtf8PoolFlag = 0x100;
constexpr uint64_t kChunkHeaderMin = 8;
constexpr uint64_t kStringPoolHeaderMin = 28;
constexpr uint64_t kElementFieldsSize = 14;  // namespace, name, attribute start, size, count
constexpr uint64_t kAttributeRecordSize = 20;

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }


bool is_ascii_space(uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

// UTF-16 code units (little-endian) to UTF-8; an unpaired surrogate fails.
std::optional<std::string> utf16_to_utf8(std::span<const uint8_t> units) {
  std::string out;
  out.reserve(units.size());
  // n counts whole 16-bit units; callers pass exactly 2 * length bytes, so no byte is left over.
  const size_t n = units.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = le16(units, 2 * i);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 == n) return std::nullopt;
      const char32_t low = le16(units, 2 * (i + 1));
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    append_utf8(out, cp);
  }
  return out;
}

// One string of a pool chunk, starting at chunk offset p.
std::expected<std::string, std::string_view> read_utf16_string(std::span<const uint8_t> chunk, uint64_t p) {
  if (p + 2 > chunk.size()) return std::unexpected(manifest_text::kMalformed);
  // The length counts code units. With the top bit set it spans two fields: 0x8001 then 0x0002
  // give (1 << 16) | 2 = 65538 units.
  uint64_t length = le16(chunk, p);
  uint64_t text = p + 2;
  if (length & 0x8000) {
    if (p + 4 > chunk.size()) return std::unexpected(manifest_text::kMalformed);
    length = ((length & 0x7FFF) << 16) | le16(chunk, p + 2);
    text = p + 4;
  }
  if (text + 2 * length > chunk.size()) return std::unexpected(manifest_text::kTruncatedString);
  auto decoded = utf16_to_utf8(chunk.subspan(text, 2 * length));
  if (!decoded) return std::unexpected(manifest_text::kMalformed);
  return std::move(*decoded);
}

std::expected<std::string, std::string_view> read_utf8_string(std::span<const uint8_t> chunk, uint64_t p) {
  // A length field of one byte, or two when the first has its top bit set.
  auto length_field = [&](uint64_t& at) -> std::optional<uint64_t> {
    if (at >= chunk.size()) return std::nullopt;
    uint64_t value = chunk[at++];
    if (value & 0x80) {
      if (at >= chunk.size()) return std::nullopt;
      value = ((value & 0x7F) << 8) | chunk[at++];
    }
    return value;
  };
  uint64_t at = p;
  if (!length_field(at)) return std::unexpected(manifest_text::kMalformed);  // in UTF-16 units: not needed
  const auto length = length_field(at);
  if (!length) return std::unexpected(manifest_text::kMalformed);
  if (at + *length > chunk.size()) return std::unexpected(manifest_text::kTruncatedString);
  std::string text(reinterpret_cast<const char*>(chunk.data() + at), static_cast<size_t>(*length));
  // Any text that utf8_lossy would change is refused, so only strings that it leaves as they are
  // come through.
  if (utf8_lossy(text) != text) return std::unexpected(manifest_text::kMalformed);
  return text;
}

std::expected<std::vector<std::string>, std::string_view> read_string_pool(std::span<const uint8_t> chunk,
                                                                             uint64_t header_size) {
  if (chunk.size() < kStringPoolHeaderMin) return std::unexpected(manifest_text::kMalformed);
  // Pool header offsets count from the chunk start: the string count is at 8, the flags at 16, and
  // the start of the string data at 20.
  const uint64_t count = le32(chunk, 8);
  // The table of one 32-bit offset per string follows the chunk's own header, whose size may
  // exceed the minimum, and it must fit inside the chunk.
  if (header_size < kStringPoolHeaderMin || header_size + 4 * count > chunk.size()) {
    return std::unexpected(manifest_text::kBadStringPool);
  }
  const bool utf8 = (le32(chunk, 16) & kUtf8PoolFlag) != 0;
  const uint64_t strings_start = le32(chunk, 20);
  std::vector<std::string> strings;
  size_t budget = kMaxManifestStringBytes;
  for (uint64_t i = 0; i < count; ++i) {
    // Offsets count from the string data, not from the chunk; the string readers bounds-check the
    // resulting position.
    const uint64_t p = strings_start + le32(chunk, header_size + 4 * i);
    auto text = utf8 ? read_utf8_string(chunk, p) : read_utf16_string(chunk, p);
    if (!text) return std::unexpected(text.error());
    // Each string also costs its own bookkeeping, so that a pool of many
    // empty strings is held to the same budget.
    const size_t cost = text->size() + sizeof(std::string);
    // For example, one 1 MiB text referenced by twenty offsets fails on its sixteenth copy,
    // because each copy also costs sizeof(std::string) on top of 1 MiB.
    if (cost > budget) return std::unexpected(manifest_text::kBadStringPool);
    budget -= cost;
    strings.push_back(std::move(*text));
  }
  return strings;
}

// A start element: nothing when it is not <manifest>, else its two values.
std::expected<std::optional<ManifestInfo>, std::string_view> read_start_element(
    std::span<const uint8_t> chunk, uint64_t header_size, const std::vector<std::string>& strings) {
  // Element fields start right after the chunk header. The name index is at 4, and the attribute
  // start, record size and count are 16-bit fields at 8, 10 and 12.
  const uint64_t element = header_size;
  if (element + kElementFieldsSize > chunk.size()) return std::unexpected(manifest_text::kMalformed);
  const uint32_t name = le32(chunk, element + 4);
  // A start element that comes before any string pool meets an empty list here and fails as
  // malformed.
  if (name >= strings.size()) return std::unexpected(manifest_text::kMalformed);
  if (strings[name] != "manifest") return std::nullopt;

  const uint64_t attribute_start = le16(chunk, element + 8);
  const uint64_t attribute_size = le16(chunk, element + 10);
  const uint64_t attribute_count = le16(chunk, element + 12);
  // Each record must hold the 20 bytes read from it; a larger size only leaves its extra bytes
  // unread.
  if (attribute_size < kAttributeRecordSize) return std::unexpected(manifest_text::kBadAttributes);

  auto string_at = [&](uint32_t index) -> const std::string* {
    return index < strings.size() ? &strings[index] : nullptr;
  };
  ManifestInfo info;
  for (uint64_t k = 0; k < attribute_count; ++k) {
    // attribute_start counts from the element fields, not from the chunk, and record k lies k
    // record sizes after it.
    const uint64_t record = element + attribute_start + k * attribute_size;
    if (record + kAttributeRecordSize > chunk.size()) return std::unexpected(manifest_text::kTruncatedAttribute);
    const uint32_t raw_value = le32(chunk, record + 8);
    const uint8_t data_type = chunk[record + 15];
    const uint32_t data = le32(chunk, record + 16);

    std::string value;
    // The value is the raw string when one is indexed. Otherwise it comes from the typed data: a
    // string index when the type is string, else the number in decimal, so data 42 gives "42".
    if (raw_value != kNoIndex || data_type == kStringDataType) {
      const std::string* text = string_at(raw_value != kNoIndex ? raw_value : data);
      if (!text) return std::unexpected(manifest_text::kMalformed);
      value = *text;
    } else {
      value = std::to_string(data);
    }
    const uint32_t ns_index = le32(chunk, record);
    const std::string* ns = nullptr;
    // kNoIndex means no namespace; any other index must name a string.
    if (ns_index != kNoIndex && !(ns = string_at(ns_index))) return std::unexpected(manifest_text::kMalformed);
    const std::string* attribute = string_at(le32(chunk, record + 4));
    if (!attribute) return std::unexpected(manifest_text::kMalformed);

    // A later record with the same (namespace, name) replaces the earlier one.
    if (!ns && *attribute == "package") info.package = std::move(value);
    else if (ns && *ns == kAndroidNamespace && *attribute == "versionName") info.version_name = std::move(value);
  }
  return info;
}

}  // namespace

Result parse_manifest(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return fail(manifest_text::kMalformed);
  size_t first = 0;
  while (first < bytes.size() && is_ascii_space(bytes[first])) ++first;
  // Input of only white space falls to the binary reader, which refuses it for its size or its
  // header.
  if (first < bytes.size() && bytes[first] == '<') return parse_text_manifest(bytes);
  return parse_binary_manifest(bytes);
}

Result parse_binary_manifest(std::span<const uint8_t> bytes) {
  const uint64_t size = bytes.size();
  if (size < kChunkHeaderMin) return fail(manifest_text::kMalformed);
  const uint64_t header_size = le16(bytes, 2);
  // The header must carry the XML file type, and its 32-bit size must equal the whole input
  // exactly.
  if (le16(bytes, 0) != kXmlFileType || header_size < kChunkHeaderMin || le32(bytes, 4) != size) {
    return fail(manifest_text::kBadHeader);
  }
  std::vector<std::string> strings;
  for (uint64_t pos = header_size; pos < size;) {
    if (size - pos < kChunkHeaderMin) return fail(manifest_text::kMalformed);
    const uint16_t type = le16(bytes, pos);
    const uint64_t chunk_header = le16(bytes, pos + 2);
    const uint64_t chunk_size = le32(bytes, pos + 4);
    // chunk_size is at least chunk_header, which is at least 8, so pos always advances and the
    // loop ends; each chunk must also lie inside the file.
    if (chunk_header < kChunkHeaderMin || chunk_size < chunk_header || chunk_size > size - pos) {
      return fail(manifest_text::kBadChunk);
    }
    const auto chunk = bytes.subspan(pos, chunk_size);
    if (type == kStringPoolType) {
      auto pool = read_string_pool(chunk, chunk_header);
      if (!pool) return fail(pool.error());
      // A later pool replaces the earlier one for the elements that follow it.
      strings = std::move(*pool);
    } else if (type == kStartElementType) {
      auto element = read_start_element(chunk, chunk_header, strings);
      if (!element) return fail(element.error());
      // The first manifest element ends the walk; other chunk types are skipped by their size.
      if (*element) return std::move(**element);
    }
    pos += chunk_size;
  }
  return fail(manifest_text::kNoManifest);
}

}  // namespace dizoda
