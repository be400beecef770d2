// Pictures decoded to RGBA8, the one place where PNG files become pixels.
// Sides above 8192 are refused, whatever the file claims.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// A decoded picture: width x height RGBA8 pixels, first row first.
struct RgbaPicture {
  struct Free {
    void operator()(uint8_t* p) const;
  };
  int width = 0;
  int height = 0;
  std::unique_ptr<uint8_t, Free> pixels;
};

constexpr int kMaxPictureSide = 8192;

// Decodes a PNG held in memory to 4 channels.
bool Picture_Decode(std::span<const uint8_t> bytes, RgbaPicture& out);
// Decodes a host file, opened as its path stands; its size alone never
// sizes a buffer.
bool Picture_Load(const std::string& path, RgbaPicture& out);

// A new GL texture of the picture: linear filtering, edges clamped, the
// binding of the moment kept. 0 for an empty picture.
uint32_t Picture_Upload(const RgbaPicture& picture);
