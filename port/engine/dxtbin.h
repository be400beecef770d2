// dxt.bin: optional precompressed replacements of game.pak textures. A header
// of 8192 u32 file offsets by texture id (0 = none), and at each offset a
// 12-byte header {u16 width, u16 height, u16 GL internal format, 6 unused
// bytes} followed by the payload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/datafile.h"

// One texture read from dxt.bin.
struct DxtTexture {
  uint32_t id = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t format = 0;  // GL internal format
  std::vector<uint8_t> payload;
};

class DxtBin {
 public:
  static constexpr int kIds = 8192;
  static constexpr uint64_t kHeaderSize = kIds * 4;
  static constexpr uint64_t kTextureHeaderSize = 12;
  // Sides above this are refused, as for the textures of game.pak.
  static constexpr uint32_t kMaxSide = 4096;

  // Opens the file and reads the offsets. False, and closed, when it does not
  // open or is shorter than the header.
  bool open(const std::string& path);
  void close();

  // Reads one texture. False, with out untouched, when the file is not open,
  // the id is outside 0..8191 or has no offset, a side is 0 or above 4096, or
  // the header or the payload runs past the end of the file. The payload is
  // width * height bytes for DXT5 and width * height / 2 otherwise.
  bool get(int id, DxtTexture& out);

  bool isOpen() const { return file_.isOpen(); }
  // The ids with a nonzero offset, ascending.
  const std::vector<int>& ids() const { return ids_; }

 private:
  DataFile file_;
  std::vector<uint32_t> offsets_;
  std::vector<int> ids_;
};
