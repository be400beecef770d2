// Writes Android binary XML, the compiled form of AndroidManifest.xml, for
// tests: AxmlWriter for well-formed documents laid out as the Android build
// tools lay them out, and chunk helpers to assemble damaged ones.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

inline constexpr std::string_view kAndroidNs = "http://schemas.android.com/apk/res/android";
inline constexpr uint32_t kAxmlNone = 0xFFFFFFFF;

inline constexpr uint16_t kAxmlFile = 0x0003;
inline constexpr uint16_t kAxmlStringPool = 0x0001;
inline constexpr uint16_t kAxmlStartNamespace = 0x0100;
inline constexpr uint16_t kAxmlEndNamespace = 0x0101;
inline constexpr uint16_t kAxmlStartElement = 0x0102;
inline constexpr uint16_t kAxmlEndElement = 0x0103;
inline constexpr uint8_t kAxmlTypeString = 0x03;
inline constexpr uint8_t kAxmlTypeIntDec = 0x10;

// ---- chunk helpers ----

// A chunk: type, header size, the chunk size (filled in), then `rest` (the
// remainder of the header and the body).
Bytes axml_chunk(uint16_t type, uint16_t header_size, std::span<const uint8_t> rest);
// The file header (type 3, header size 8, total size filled in) and the chunks.
Bytes axml_file(const std::vector<Bytes>& chunks);
// A string pool chunk (header size 28) of UTF-8 texts, stored as UTF-8 or UTF-16.
Bytes axml_string_pool(const std::vector<std::string>& strings, bool utf8 = false);

// One attribute record as stored (string indexes, not texts).
struct AxmlRecord {
  uint32_t ns = kAxmlNone;
  uint32_t name = 0;
  uint32_t raw_value = kAxmlNone;
  uint8_t type = kAxmlTypeString;
  uint32_t data = 0;
};
struct AxmlElementLayout {
  uint16_t attribute_start = 20;
  uint16_t attribute_size = 20;
  std::optional<uint16_t> attribute_count{};  // written instead of the number of records
};
// A start element chunk (header size 16); records are spaced by attribute_size.
Bytes axml_start_element(uint32_t ns, uint32_t name, const std::vector<AxmlRecord>& records,
                         AxmlElementLayout layout = {});
Bytes axml_end_element(uint32_t ns, uint32_t name);

// ---- whole documents ----

struct AxmlAttribute {
  std::string ns{};  // namespace URI; empty for none
  std::string name{};
  std::variant<std::string, uint32_t> value{};  // a string, or an integer typed value
};

class AxmlWriter {
 public:
  explicit AxmlWriter(bool utf8 = false) : utf8_(utf8) {}

  // The pool index of a text, added on first use.
  uint32_t string(std::string_view text);
  AxmlWriter& start_namespace(std::string_view prefix, std::string_view uri);
  AxmlWriter& end_namespace(std::string_view prefix, std::string_view uri);
  AxmlWriter& start(std::string_view name, const std::vector<AxmlAttribute>& attributes = {});
  AxmlWriter& end(std::string_view name);
  AxmlWriter& chunk(Bytes raw);  // any chunk, in document order

  // The file header, the string pool, then the chunks in order.
  Bytes build() const;

 private:
  bool utf8_;
  std::vector<std::string> strings_;
  std::vector<Bytes> chunks_;
};

// A manifest as the build tools compile it: <manifest> with package,
// android:versionCode and android:versionName, holding an <application>.
// An absent value leaves its attribute out.
Bytes binary_manifest(std::optional<std::string> package, std::optional<std::string> version_name,
                      bool utf8 = false);

}  // namespace testkit
