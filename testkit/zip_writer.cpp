/*
 * Assembles a ZIP archive in memory from entry specs, each of which can override a value a normal
 * writer would compute. build() writes local headers and data into one buffer and central records
 * into a second, then appends that directory, an optional ZIP64 end record and locator, and the
 * end record. It reports the offsets it used so tests can find or patch parts. The builder calls
 * only record settings; nothing is encoded until build().
 */
#include "testkit/zip_writer.h"

#include <stdexcept>

#include <zlib.h>

namespace testkit {

namespace {

constexpr uint32_t kSat32 = 0xFFFFFFFF;

// With ZIP64 the 32-bit field holds 0xFFFFFFFF, so readers take the value from the ZIP64 extra
// field; otherwise the value is truncated to 32 bits.
uint32_t clamp32(uint64_t v, bool zip64) { return zip64 ? kSat32 : static_cast<uint32_t>(v); }

}  // namespace

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes raw_deflate(std::span<const uint8_t> data, int level) {
  z_stream z{};
  // Negative window bits select raw deflate, with no zlib header or trailer.
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound sizes the buffer so that one Z_FINISH call can finish the stream; any result but
  // Z_STREAM_END is an error.
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

ZipWriter& ZipWriter::add(ZipEntrySpec spec) {
  entries_.push_back(std::move(spec));
  return *this;
}

ZipWriter& ZipWriter::stored(std::string name, std::string_view data) {
  return add({.name = std::move(name), .data = to_bytes(data)});
}

ZipWriter& ZipWriter::deflated(std::string name, std::string_view data) {
  return add({.name = std::move(name), .data = to_bytes(data), .deflate = true});
}

ZipWriter& ZipWriter::dir(std::string name) {
  // Unix mode 040755 in the high half, plus the MS-DOS directory bit 0x10.
  return add({.name = std::move(name), .external_attributes = (040755u << 16) | 0x10});
}

ZipWriter& ZipWriter::symlink(std::string name, std::string_view target) {
  return add({.name = std::move(name), .data = to_bytes(target), .external_attributes = 0120777u << 16});
}

ZipWriter& ZipWriter::comment(std::string text) {
  comment_ = std::move(text);
  return *this;
}

ZipWriter& ZipWriter::zip64_end(bool on) {
  zip64_end_ = on;
  return *this;
}

ZipWriter& ZipWriter::end_overrides(ZipEndOverrides overrides) {
  end_ = overrides;
  return *this;
}

ZipOutput ZipWriter::build() const {
  ZipOutput out;
  ByteWriter w;
  ByteWriter cd;
  for (const ZipEntrySpec& e : entries_) {
    // The CRC and size still come from data, so raw_data alone gives a mismatch unless crc is also
    // set.
    const Bytes stored = e.raw_data ? *e.raw_data : e.deflate ? raw_deflate(e.data) : e.data;
    const uint32_t crc = e.crc ? *e.crc : static_cast<uint32_t>(crc32_z(0, e.data.data(), e.data.size()));
    const uint64_t usize = e.declared_size ? *e.declared_size : e.data.size();
    const uint64_t csize = stored.size();
    const uint16_t method = e.method ? *e.method : e.deflate ? 8 : 0;
    const uint16_t flags = static_cast<uint16_t>(e.flags | (e.utf8_flag ? 0x0800 : 0));
    // A central-only entry reports its chosen offset; otherwise the local header starts at the
    // buffer's current end.
    const uint64_t local_offset = e.central_only_at.value_or(w.size());
    out.local_offsets.push_back(local_offset);

    if (e.central_only_at) {
      out.data_offsets.push_back(0);
    } else {
      ByteWriter local_extra;
      // Local ZIP64 extra (id 1): uncompressed size, then compressed size.
      if (e.zip64) local_extra.u16(1).u16(16).u64(usize).u64(csize);
      local_extra.bytes(e.local_extra);
      // Version needed is 45 with ZIP64, else 20. Time 0 and a fixed date keep the output
      // identical between builds.
      w.u32(0x04034b50).u16(e.zip64 ? 45 : 20).u16(flags).u16(method).u16(0).u16(0x21);
      w.u32(crc).u32(clamp32(csize, e.zip64)).u32(clamp32(usize, e.zip64));
      w.u16(static_cast<uint16_t>(e.name.size())).u16(static_cast<uint16_t>(local_extra.size()));
      w.str(e.name).bytes(local_extra.data());
      out.data_offsets.push_back(w.size());
      w.bytes(stored);
    }

    ByteWriter central_extra;
    // The central ZIP64 extra also carries the local header offset, making it 24 bytes.
    if (e.zip64) central_extra.u16(1).u16(24).u64(usize).u64(csize).u64(local_offset);
    cd.u32(0x02014b50).u16(e.version_made_by).u16(e.zip64 ? 45 : 20).u16(flags).u16(method).u16(0).u16(0x21);
    cd.u32(crc).u32(clamp32(csize, e.zip64)).u32(clamp32(usize, e.zip64));
    cd.u16(static_cast<uint16_t>(e.name.size())).u16(static_cast<uint16_t>(central_extra.size())).u16(0);
    cd.u16(0).u16(0).u32(e.external_attributes).u32(clamp32(local_offset, e.zip64));
    cd.str(e.name).bytes(central_extra.data());
  }

  // Overrides change only the recorded values; the directory is still written right after the last
  // entry's data.
  out.cd_offset = end_.cd_offset.value_or(w.size());
  out.cd_size = end_.cd_size.value_or(cd.size());
  const uint64_t count = end_.entries.value_or(entries_.size());
  const uint16_t disk = end_.disk.value_or(0);
  w.bytes(cd.data());
  if (zip64_end_) {
    const uint64_t record = w.size();
    // 44 is the length of the rest of this record. The locator that follows points back at it and
    // gives one disk in total.
    w.u32(0x06064b50).u64(44).u16(0x031E).u16(45).u32(disk).u32(disk);
    w.u64(count).u64(count).u64(out.cd_size).u64(out.cd_offset);
    w.u32(0x07064b50).u32(0).u64(record).u32(1);
  }
  out.eocd_offset = w.size();
  w.u32(0x06054b50).u16(disk).u16(disk);
  // With the ZIP64 end record, the 16-bit counts hold 0xFFFF and the size and offset hold
  // 0xFFFFFFFF.
  w.u16(zip64_end_ ? 0xFFFF : static_cast<uint16_t>(count)).u16(zip64_end_ ? 0xFFFF : static_cast<uint16_t>(count));
  w.u32(clamp32(out.cd_size, zip64_end_)).u32(clamp32(out.cd_offset, zip64_end_));
  w.u16(static_cast<uint16_t>(comment_.size())).str(comment_);
  out.bytes = w.take();
  return out;
}

}  // namespace testkit
