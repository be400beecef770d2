/*
 * Holds the radar's tile map and the maths that place things on it. RadarMap parses a
 * little-endian blob: a header with an origin, a size and a default tile, then one 16-bit texture
 * id per tile. It also converts world positions, at 4096 steps per world unit, into map pixels.
 * RadarProjection turns offsets by the camera heading, using a cosine and sine scaled by 4096.
 * RadarFlash is a per-tick tint machine: setStyle only records a request, process applies it and
 * blinks the tint by style, and stepTint eases r, g and b toward the tint's colour.
 */
#include "hud/radar.h"

#include <algorithm>
#include <cmath>

#include "engine/le.h"

// ---------------------------------------------------------------------------
// The map.

bool RadarMap::load(std::span<const uint8_t> bytes) {
  // Clearing first means a failed load leaves an empty map.
  clear();
  if (bytes.size() < kHeaderSize) return false;
  const int32_t w = le16(&bytes[4]), h = le16(&bytes[6]);
  const uint64_t count = uint64_t(w) * uint64_t(h);
  // Width and height are unsigned 16-bit values, so their product fits in 64 bits. The blob must
  // hold at least that many 16-bit words after its first seven, and a zero-sized map is refused.
  if (count == 0 || bytes.size() / 2 - 7 < count) return false;
  originX = le16(&bytes[0]);
  originY = le16(&bytes[2]);
  width = w;
  height = h;
  const uint16_t fallback = le16(&bytes[12]);
  // 0xFFFF in the header means no default tile, stored as -1.
  defaultTile = fallback == 0xFFFF ? -1 : fallback;
  tiles.resize(count);
  for (size_t i = 0; i < count; ++i) tiles[i] = le16(&bytes[kHeaderSize + 2 * i]);
  return true;
}

void RadarMap::clear() {
  originX = originY = width = height = 0;
  defaultTile = -1;
  tiles.clear();
  tiles.shrink_to_fit();
}

int RadarMap::texture(int column, int row) const {
  // Out-of-grid cells and 0xFFFF entries both give -1; the tiles are stored row by row.
  if (column < 0 || row < 0 || column >= width || row >= height) return -1;
  const uint16_t id = tiles[size_t(row) * size_t(width) + size_t(column)];
  return id == 0xFFFF ? -1 : id;
}

void RadarMap::worldToMap(const int32_t* position, float& mx, float& my) {
  // 3540 and 2520 world units put the city's corner at map pixel (0, 0);
  // 1638 / 4096 map pixels a world unit.
  mx = float(((int64_t{position[0]} + 0xDD4000) * 1638) >> 24);
  my = float(((0x9D8000 - int64_t{position[1]}) * 1638) >> 24);
}

// ---------------------------------------------------------------------------
// The projection.

RadarProjection::RadarProjection(int heading) {
  // The heading is in 1/65536 turns: the int16 cast wraps it, and the factor is 2π/65536 radians
  // per step.
  const float theta = float(int16_t(-heading)) * 9.587378e-05f;
  c = int32_t(std::trunc(4096.0f * std::cos(theta)));
  s = int32_t(std::trunc(4096.0f * std::sin(theta)));
}

void RadarProjection::mapOffset(float dx, float dy, float& ox, float& oy) const {
  ox = (float(c) * dx - float(s) * dy) / 4096.0f;
  oy = (float(s) * dx + float(c) * dy) / 4096.0f;
}

void RadarProjection::worldOffset(const int32_t* position, const int32_t* centre, float& ox, float& oy,
                                  float maxRadius) const {
  // Map pixels x 4096, north up.
  const int64_t ex = ((int64_t{position[0]} - centre[0]) * 1638) >> 12;
  const int64_t ey = -(((int64_t{position[1]} - centre[1]) * 1638) >> 12);
  // The rotation uses the same 4096-scaled c and s, with products shifted back by 12.
  ox = float((c * ex - s * ey) >> 12) / 4096.0f;
  oy = float((s * ex + c * ey) >> 12) / 4096.0f;
  if (maxRadius <= 0) return;
  const float length = std::sqrt(ox * ox + oy * oy);
  // A longer offset is scaled down to maxRadius and keeps its direction; a maxRadius of 0 or less
  // disables the clamp.
  if (length > maxRadius) {
    ox *= maxRadius / length;
    oy *= maxRadius / length;
  }
}

// ---------------------------------------------------------------------------
// The flash.

void RadarFlash::setStyle(int style, int period) {
  requestedStyle = uint8_t(style);
  requestedPeriod = uint8_t(period);
  // Style 6 sets the tint to white at once; every other change waits for process.
  if (style == 6) tint = kWhite;
}

void RadarFlash::takeRequest() {
  style = requestedStyle;
  period = requestedPeriod;
  timer = int8_t(requestedPeriod);
}

bool RadarFlash::countDown() {
  if (timer > 0) --timer;
  // Reports true once the timer is at or below zero.
  return timer <= 0;
}

void RadarFlash::toggle(uint8_t on, uint8_t otherwise) {
  // Switches the tint to `on` unless it is already there, in which case it switches to
  // `otherwise`, and restarts the timer at the period.
  tint = tint != on ? on : otherwise;
  timer = int8_t(period);
}

void RadarFlash::process() {
  switch (style) {
    case 0:
    case 1: {
      // Styles 0 and 1 hold a steady tint and switch style only when a different one is requested.
      const uint8_t steady = style == 0 ? kWhite : kBlue;
      if (tint != steady) {
        tint = steady;
        timer = 0;
      }
      if (requestedStyle != style) takeRequest();
      break;
    }
    case 2:
      // Style 2 shows grey while its timer runs down, then returns to style 0 or takes a different
      // pending request.
      if (timer > 0) {
        tint = kGrey;
        --timer;
      } else if (requestedStyle == 2) {
        // A second one-shot request ends the flash.
        style = 0;
        requestedStyle = 0;
        timer = int8_t(requestedPeriod);
      } else {
        takeRequest();
      }
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      if (!countDown()) break;
      if (requestedStyle != style) {
        takeRequest();
      } else if (style == 3) {
        toggle(kBlue, kWhite);
      } else if (style == 4) {
        toggle(kGrey, kWhite);
      } else if (style == 5) {
        toggle(kBlue, kRed);
      } else {
        // Grey blinks five ticks apart, four at a time, then a long rest.
        toggle(kGrey, kWhite);
        if (++cycles >= 4) {
          cycles = 0;
          timer = 60;
        } else {
          timer = 5;
        }
      }
      break;
    default: break;
  }
}

void RadarFlash::stepTint() {
  static constexpr int32_t kTargets[4][3] = {{255, 255, 255}, {0, 0, 192}, {255, 0, 0}, {128, 128, 128}};
  // Tints beyond kGrey fall back to the first row of targets. Each call moves a channel at most 63
  // toward its target, so going from 0 to 255 passes 63, 126, 189 and 252 and stops at 255.
  const int32_t* target = kTargets[tint > kGrey ? 0 : tint];
  int32_t* channels[3] = {&r, &g, &b};
  for (int i = 0; i < 3; ++i) {
    int32_t& v = *channels[i];
    v = v < target[i] ? std::min(v + 63, target[i]) : std::max(v - 63, target[i]);
  }
}
