/*
 * Reads dxt.bin through a size-bounded DataFile. open reads the table of 8192 little-endian
 * offsets once and lists the ids that have one. get then seeks to one id's offset, reads its
 * 12-byte header and works out the payload length from width, height and format. Each read is
 * checked against the size measured at open, so a file that was cut short fails one texture at a
 * time.
 */
#include "engine/dxtbin.h"

#include "engine/le.h"

namespace {

// The one format whose payload has a byte per texel; the others have half.
constexpr uint16_t kDxt5 = 0x83F3;

}  // namespace

bool DxtBin::open(const std::string& path) {
  close();
  if (!file_.open(path)) return false;
  std::vector<uint8_t> header(kHeaderSize);
  // The size test comes first, so a file shorter than the 32768-byte header is refused before any
  // read.
  if (file_.size() < kHeaderSize || file_.read(header.data(), kHeaderSize) != kHeaderSize) {
    close();
    return false;
  }
  offsets_.resize(kIds);
  for (int id = 0; id < kIds; ++id) {
    offsets_[id] = le32(&header[size_t(id) * 4]);
    // Ids are visited in order, so ids_ comes out ascending without sorting.
    if (offsets_[id] != 0) ids_.push_back(id);
  }
  return true;
}

void DxtBin::close() {
  file_.close();
  offsets_.clear();
  ids_.clear();
}

bool DxtBin::get(int id, DxtTexture& out) {
  if (!file_.isOpen() || id < 0 || id >= kIds || offsets_[id] == 0) return false;
  const uint64_t offset = offsets_[id];
  if (offset + kTextureHeaderSize > file_.size() || !file_.seek(offset)) return false;
  uint8_t header[kTextureHeaderSize];
  if (file_.read(header, sizeof header) != sizeof header) return false;

  DxtTexture t;
  t.id = uint32_t(id);
  t.width = le16(header);
  t.height = le16(header + 2);
  t.format = le16(header + 4);
  // With both sides at most 4096, a payload is at most 16777216 bytes, so the end test below
  // cannot overflow 64 bits.
  if (t.width == 0 || t.height == 0 || t.width > kMaxSide || t.height > kMaxSide) return false;
  const uint64_t texels = uint64_t(t.width) * t.height;
  // Example: a 256 x 128 texture has 32768 texels, so its payload is 32768 bytes as DXT5 and 16384
  // bytes in any other format.
  const uint64_t length = t.format == kDxt5 ? texels : texels / 2;
  if (offset + kTextureHeaderSize + length > file_.size()) return false;
  t.payload.resize(length);
  if (file_.read(t.payload.data(), length) != length) return false;
  // The texture is built in a local and moved out only on success, so out keeps its old value on
  // every failure.
  out = std::move(t);
  return true;
}
