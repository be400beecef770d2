/*
 * Writes Android binary XML for tests, where every piece is a chunk made of a type, a header size
 * and a total size. AxmlWriter turns namespace and element calls into node chunks and interns each
 * string they use. build() then puts the string pool in front, so it holds every string the chunks
 * refer to, and wraps the lot in a file chunk whose size is patched in last. The free functions
 * take explicit layouts, so tests can also produce chunks that are odd or malformed.
 */
#include "testkit/axml_writer.h"

#include <algorithm>
#include <stdexcept>

namespace testkit {

namespace {

constexpr uint16_t kNodeHeaderSize = 16;  // chunk header, line number, comment

// UTF-8 to UTF-16 code units. Surrogates written in three-byte form pass
// through as they are, so a test can store an unpaired one.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    // The lead byte alone sets the sequence length, and a stray continuation byte as lead gives 0
    // and throws; the later bytes are only masked, not checked. For example, C3 A9 gives n = 2 and
    // cp = 0x03 << 6 | 0x29 = 0xE9.
    const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) throw std::invalid_argument("to_utf16: not UTF-8");
    // Keeps the lead byte's payload bits: for n = 3 the mask is 0xFF >> 4 = 0x0F.
    char32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    i += n;
    // Code points above the BMP become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
    // 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// A length in one unit, or two with the top bit of the first set (the form
// both encodings of the pool use, in 16-bit or 8-bit units).
void write_length16(ByteWriter& w, size_t n) {
  // Example: n = 0x12345 is written as 0x8001 then 0x2345; n = 0x20 is written as the single unit
  // 0x0020.
  if (n > 0x7FFF) w.u16(static_cast<uint16_t>(0x8000 | (n >> 16)));
  w.u16(static_cast<uint16_t>(n & (n > 0x7FFF ? 0xFFFF : 0x7FFF)));
}
void write_length8(ByteWriter& w, size_t n) {
  if (n > 0x7FFF) throw std::invalid_argument("axml_string_pool: a UTF-8 string holds at most 0x7FFF bytes");
  // Example: n = 200 is written as 0x80 0xC8, and n = 0x1FF as 0x81 0xFF.
  if (n > 0x7F) w.u8(static_cast<uint8_t>(0x80 | (n >> 8)));
  w.u8(static_cast<uint8_t>(n & 0xFF));
}

Bytes node(uint16_t type, const Bytes& body) {
  ByteWriter w;
  w.u32(0).u32(kAxmlNone);  // line number, comment
  w.bytes(body);
  return axml_chunk(type, kNodeHeaderSize, w.data());
}

}  // namespace

Bytes axml_chunk(uint16_t type, uint16_t header_size, std::span<const uint8_t> rest) {
  ByteWriter w;
  // The size covers the 8-byte type/header/size prefix plus rest; header_size is only recorded, so
  // rest must already start with the remainder of that header.
  w.u16(type).u16(header_size).u32(static_cast<uint32_t>(8 + rest.size())).bytes(rest);
  return w.take();
}

Bytes axml_file(const std::vector<Bytes>& chunks) {
  ByteWriter w;
  w.u16(kAxmlFile).u16(8).u32(0);
  for (const Bytes& c : chunks) w.bytes(c);
  // The total size is patched in at offset 4 only once every chunk has been appended.
  w.patch_u32(4, static_cast<uint32_t>(w.size()));
  return w.take();
}

Bytes axml_string_pool(const std::vector<std::string>& strings, bool utf8) {
  ByteWriter data;
  std::vector<uint32_t> offsets;
  for (const std::string& s : strings) {
    offsets.push_back(static_cast<uint32_t>(data.size()));
    if (utf8) {
      // A UTF-8 entry stores its UTF-16 length and then its byte length, both in the 8-bit form,
      // so each of them is capped at 0x7FFF.
      write_length8(data, to_utf16(s).size());
      write_length8(data, s.size());
      data.str(s).u8(0);
    } else {
      const std::u16string units = to_utf16(s);
      write_length16(data, units.size());
      for (char16_t u : units) data.u16(u);
      data.u16(0);
    }
  }
  // The padding keeps the next chunk 4-byte aligned.
  data.align(4);
  ByteWriter rest;
  rest.u32(static_cast<uint32_t>(strings.size()))
      .u32(0)                         // styles
      .u32(utf8 ? 0x100 : 0)          // flags
      .u32(static_cast<uint32_t>(28 + 4 * strings.size()))
      .u32(0);                        // styles start
  for (uint32_t o : offsets) rest.u32(o);
  rest.bytes(data.data());
  return axml_chunk(kAxmlStringPool, 28, rest.data());
}

Bytes axml_start_element(uint32_t ns, uint32_t name, const std::vector<AxmlRecord>& records,
                         AxmlElementLayout layout) {
  ByteWriter w;
  w.u32(ns).u32(name);
  w.u16(layout.attribute_start).u16(layout.attribute_size);
  // A given attribute_count lets a test write a count that disagrees with the records.
  w.u16(layout.attribute_count.value_or(static_cast<uint16_t>(records.size())));
  w.u16(0).u16(0).u16(0);  // id, class and style attribute indexes
  for (size_t k = 0; k < records.size(); ++k) {
    // Offsets count from the element header, the start of `w`.
    const size_t at = layout.attribute_start + k * layout.attribute_size;
    // The fixed part written above is 20 bytes, and each record is 20 bytes too. So
    // attribute_start 20 with size 20 packs the records, 24 leaves 4 zero bytes in front, and
    // anything smaller than 20 throws.
    if (at < w.size()) throw std::invalid_argument("axml_start_element: records overlap");
    w.zeros(at - w.size());
    const AxmlRecord& r = records[k];
    w.u32(r.ns).u32(r.name).u32(r.raw_value).u16(8).u8(0).u8(r.type).u32(r.data);
  }
  return node(kAxmlStartElement, w.data());
}

Bytes axml_end_element(uint32_t ns, uint32_t name) {
  ByteWriter w;
  w.u32(ns).u32(name);
  return node(kAxmlEndElement, w.data());
}

uint32_t AxmlWriter::string(std::string_view text) {
  // A linear search, so the same text always gets the same index and indices follow the order of
  // first use.
  auto it = std::find(strings_.begin(), strings_.end(), text);
  if (it != strings_.end()) return static_cast<uint32_t>(it - strings_.begin());
  strings_.emplace_back(text);
  return static_cast<uint32_t>(strings_.size() - 1);
}

AxmlWriter& AxmlWriter::start_namespace(std::string_view prefix, std::string_view uri) {
  ByteWriter w;
  w.u32(string(prefix)).u32(string(uri));
  chunks_.push_back(node(kAxmlStartNamespace, w.data()));
  return *this;
}

AxmlWriter& AxmlWriter::end_namespace(std::string_view prefix, std::string_view uri) {
  ByteWriter w;
  w.u32(string(prefix)).u32(string(uri));
  chunks_.push_back(node(kAxmlEndNamespace, w.data()));
  return *this;
}

AxmlWriter& AxmlWriter::start(std::string_view name, const std::vector<AxmlAttribute>& attributes) {
  std::vector<AxmlRecord> records;
  for (const AxmlAttribute& a : attributes) {
    AxmlRecord r;
    // An empty namespace is written as kAxmlNone, not as an index to an empty string.
    r.ns = a.ns.empty() ? kAxmlNone : string(a.ns);
    r.name = string(a.name);
    if (const auto* text = std::get_if<std::string>(&a.value)) {
      r.raw_value = string(*text);
      r.type = kAxmlTypeString;
      // A string attribute carries its pool index both as the raw value and as the typed data.
      r.data = r.raw_value;
    } else {
      r.type = kAxmlTypeIntDec;
      r.data = std::get<uint32_t>(a.value);
    }
    records.push_back(r);
  }
  chunks_.push_back(axml_start_element(kAxmlNone, string(name), records));
  return *this;
}

AxmlWriter& AxmlWriter::end(std::string_view name) {
  chunks_.push_back(axml_end_element(kAxmlNone, string(name)));
  return *this;
}

AxmlWriter& AxmlWriter::chunk(Bytes raw) {
  chunks_.push_back(std::move(raw));
  return *this;
}

Bytes AxmlWriter::build() const {
  std::vector<Bytes> all{axml_string_pool(strings_, utf8_)};
  all.insert(all.end(), chunks_.begin(), chunks_.end());
  return axml_file(all);
}

Bytes binary_manifest(std::optional<std::string> package, std::optional<std::string> version_name, bool utf8) {
  AxmlWriter w(utf8);
  // The versionCode is always 4243; the package and versionName are added only when given.
  std::vector<AxmlAttribute> attributes{{std::string(kAndroidNs), "versionCode", uint32_t{4243}}};
  if (version_name) attributes.push_back({std::string(kAndroidNs), "versionName", *version_name});
  if (package) attributes.push_back({"", "package", *package});
  // Namespace and elements are closed in the reverse order of opening.
  w.start_namespace("android", kAndroidNs)
      .start("manifest", attributes)
      .start("application", {{std::string(kAndroidNs), "label", "NHB"}})
      .end("application")
      .end("manifest")
      .end_namespace("android", kAndroidNs);
  return w.build();
}

}  // namespace testkit
