// The time cycle.
#include "world/timecycle.h"

#include <algorithm>
#include <cmath>

#include "engine/le.h"

namespace {

constexpr int32_t kNoKey = -4096;         // -1.0: an hour without a key
constexpr int64_t kHalfTurn = 0x80000;    // 128 keys of an angle, in 20.12
constexpr int64_t kFullTurn = 0x100000;   // 256 keys
constexpr float kAngleToRadians = 9.587378e-5f;
constexpr uint32_t kChannelCap = 254;

// Value index of each file parameter.
constexpr int kValueIndex[TimeCycle::kParameters] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
    25, 19, 20, 21, 26, 27, 28, 22, 23, 24, 29, 30, 31, 32, 33, 34, 35, 36, 37};

bool isAngle(int parameter) { return parameter == 3 || parameter == 4 || parameter == 8 || parameter == 9; }

// The key of a 20.12 value: its integer part modulo 256.
uint8_t keyOf(int64_t value) { return uint8_t((value >> 12) & 0xFF); }

// Fills the hours without a key of one row, walking the ring from its first
// key: each gap is a straight line from the key before it to the key after
// it (an angle the shorter way round). A row without keys is all 0.
void fillRow(const int32_t (&v)[TimeCycle::kHours], bool angle, uint8_t (&keys)[TimeCycle::kHours]) {
  constexpr int H = TimeCycle::kHours;
  bool has[H];
  for (int h = 0; h < H; ++h) {
    has[h] = v[h] != kNoKey;
    keys[h] = keyOf(v[h]);
  }
  const int first = int(std::find(has, has + H, true) - has);
  if (first == H) {
    std::fill(keys, keys + H, 0);
    return;
  }
  for (int k = 0; k < H; ++k) {
    const int n = (first + k) % H;
    if (!has[n] || has[(n + 1) % H]) continue;
    int m = n;
    for (int t = 1; t <= H; ++t)
      if (has[(n + t) % H]) {
        m = (n + t) % H;
        break;
      }
    int d = m - n;
    if (d <= 0) d += H;
    int64_t delta = int64_t(v[m]) - v[n];
    if (angle && delta > kHalfTurn) delta -= kFullTurn;
    if (angle && delta < -kHalfTurn) delta += kFullTurn;
    const int64_t step = delta / d;  // truncates toward zero
    for (int j = 1; j < d; ++j) keys[(n + j) % H] = keyOf(v[n] + j * step);
  }
}

// The blend of one parameter from key k toward key k + delta by fraction f
// (1/4096), in the parameter's units.
int32_t blendAngle(int32_t k, int32_t delta, int32_t f) {
  // One wrap only: a second test would send -128 (wrapped to +128) back.
  if (delta < -127) {
    delta += 256;
  } else if (delta > 127) {
    delta -= 256;
  }
  return 256 * k + ((delta * 256 * f + 2048) >> 12);
}

int32_t blendLevel(int32_t k, int32_t delta, int32_t f) { return 2048 * k + (((delta * f + 1) * 2048) >> 12); }

uint32_t channelOf(float value) { return std::min(uint32_t(int32_t(value)) >> 8, kChannelCap); }

uint32_t pack(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | 0xFF000000u; }

// Lightning: flash below 4096 moves a channel toward 255, above 4096 toward
// 0 (8192 reaches it). Kept within a byte for flashes past either end.
uint32_t flashChannel(uint32_t q, int32_t flash) {
  if (flash < TimeCycle::kNoFlash) {
    const uint64_t lift = (uint64_t(255 - q) * 4096 * uint64_t(TimeCycle::kNoFlash - int64_t(flash))) >> 24;
    return uint32_t(std::min<uint64_t>(q + lift, 255));
  }
  const uint64_t drop = (uint64_t(q) * 4096 * uint64_t(int64_t(flash) - TimeCycle::kNoFlash)) >> 24;
  return drop >= q ? 0 : uint32_t(q - drop);
}

// sin of a 16-bit angle (any integer) in 4.12, truncated.
int32_t sinFixed(int32_t angle) { return int32_t(std::sin(float(angle) * kAngleToRadians) * 4096.0f); }

}  // namespace

bool TimeCycle::load(std::span<const uint8_t> bytes) {
  if (bytes.size() != kFileSize) return false;
  for (int w = 0; w < kWeathers; ++w)
    for (int p = 0; p < kParameters; ++p) {
      int32_t row[kHours];
      for (int h = 0; h < kHours; ++h) row[h] = les32(&bytes[4 * ((size_t(w) * kParameters + p) * kHours + h)]);
      fillRow(row, isAngle(p), keys[w][p]);
    }
  loaded = true;
  evaluate();
  return true;
}

void TimeCycle::evaluate() {
  if (!loaded) return;
  const int32_t t = holdHour ? heldTime : time;
  // The clock's writers keep it within the day; the clamps only keep a stray
  // value from indexing past the table.
  const int h = std::clamp(t >> 12, 0, kHours - 1);
  const int h2 = holdHour ? h : (h + 1) % kHours;
  const int32_t f = t & 0xFFF;
  const int from = std::clamp(weatherFrom, 0, kWeathers - 1);
  const int to = std::clamp(weatherTo, 0, kWeathers - 1);
  for (int p = 0; p < kParameters; ++p) {
    const int32_t k = keys[from][p][h];
    const int32_t delta = int32_t(keys[to][p][h2]) - k;
    values[kValueIndex[p]] = float(isAngle(p) ? blendAngle(k, delta, f) : blendLevel(k, delta, f));
  }
}

uint32_t TimeCycle::colour(int index) const {
  return pack(channelOf(values[index]), channelOf(values[index + 1]), channelOf(values[index + 2]));
}

uint32_t TimeCycle::colourLightning(int index) const {
  const uint32_t c = colour(index);
  if (flash == kNoFlash) return c;
  return pack(flashChannel(c & 0xFF, flash), flashChannel(c >> 8 & 0xFF, flash), flashChannel(c >> 16 & 0xFF, flash));
}

void TimeCycle::sunDirection(float out[3]) const {
  const int32_t a = int16_t(int32_t(values[kSunAzimuth]));
  const int32_t e = int32_t(values[kSunZenith]);
  const int32_t b = int16_t(e - 0x4000);
  const int32_t s = sinFixed(b + 0x4000);  // sin E
  const int32_t x = (sinFixed(a) * s) >> 12;
  const int32_t y = (sinFixed(a + 0x4000) * s) >> 12;
  const int32_t z = sinFixed(b);  // -cos E
  const float fx = float(x), fy = float(y), fz = float(z);
  const float len = std::sqrt(fx * fx + fy * fy + fz * fz);
  if (!(len > 0.0f)) {
    out[0] = 0.0f, out[1] = 0.0f, out[2] = 1.0f;
    return;
  }
  out[0] = -fx / len, out[1] = -fy / len, out[2] = -fz / len;
}

void TimeCycle::skyColour(float out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = std::clamp(values[kSkyColour + i] / 65535.0f, -1.0f, 1.0f);
}
