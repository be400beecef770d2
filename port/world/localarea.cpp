#include "world/localarea.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Frame scheduler.

namespace {

constexpr int kBins = 64;

// Periods are powers of two up to the cycle; anything else is taken as the
// whole cycle so that the walks below always come back to their start.
int cyclePeriod(int period) { return period >= 1 && period <= kBins && (kBins % period) == 0 ? period : kBins; }

}  // namespace

void FrameScheduler::reset() { std::fill(std::begin(bins), std::end(bins), int8_t{0}); }

int FrameScheduler::add(const Schedule& schedule, int amount) {
  const int step = cyclePeriod(schedule.period);
  int bin = schedule.phase & (kBins - 1);
  do {
    bins[bin] = static_cast<int8_t>(bins[bin] + amount);
    bin = (bin + step) & (kBins - 1);
  } while (bin != (schedule.phase & (kBins - 1)));
  return bin;
}

void FrameScheduler::create(Schedule& schedule, int period) {
  const int step = cyclePeriod(period);
  schedule.period = static_cast<uint8_t>(step);
  schedule.phase = static_cast<uint8_t>(lowestBin(step) % step);
  add(schedule, 1);
}

void FrameScheduler::setTiming(Schedule& schedule, int period) {
  add(schedule, -1);
  create(schedule, period);
}

int FrameScheduler::lowestBin(int period) const {
  const int step = cyclePeriod(period);
  int load[kBins];
  for (int i = 0; i < kBins; ++i) {
    load[i] = 0;
    int bin = i;
    do {
      load[i] += bins[bin];
      bin = (bin + step) & (kBins - 1);
    } while (bin != i);
  }
  const int least = *std::min_element(std::begin(load), std::end(load));
  int score[kBins];
  for (int i = 0; i < kBins; ++i) score[i] = load[i] == least ? 1 : 0;

  // Each run of least loaded phases scores half its length at its middle.
  // The scan starts at phase 0 and ends back at the first run; a run met
  // where the scan is about to end keeps its marks.
  int first = -1;
  int phase = 0;
  for (int visited = 0; visited < 2 * kBins; ++visited) {
    if (first >= 0 && phase == first) break;
    if (!score[phase]) {
      phase = (phase + 1) & (kBins - 1);
      continue;
    }
    const int start = phase;
    if (first < 0) {
      first = start;
    } else if (start == ((first - 1) & (kBins - 1))) {
      break;
    }
    int length = 1;
    bool stop = false;
    for (;;) {
      if (phase == kBins - 1 && first == 0) {
        stop = true;
        break;
      }
      const int next = (phase + 1) & (kBins - 1);
      if (!score[next] || next == first) {
        phase = next;
        break;
      }
      phase = next;
      ++length;
    }
    if (stop) break;
    for (int k = 0; k < length; ++k) score[(start + k) & (kBins - 1)] = 0;
    score[(start + length / 2) & (kBins - 1)] = length / 2;
  }

  int best = 0;
  for (int i = 1; i < kBins; ++i)
    if (score[i] > score[best]) best = i;
  return best;
}

// ---------------------------------------------------------------------------
// Camera view.

namespace {

constexpr float kAngleToRadians = 9.587378e-5f;  // 2π / 65536 as a float

// A sine of a 16-bit angle, in floats, truncated to 4.12.
int32_t sine412(int angle) {
  return static_cast<int32_t>(std::sin(static_cast<float>(angle) * kAngleToRadians) * 4096.0f);
}

// The smallest cosine of the half field of view the view accepts: below it
// the divisions of `set` lose their meaning or divide by zero.
constexpr int32_t kMinCosine = 64;

// |x| as the view compares it: -x - 1 for negative x.
int64_t magnitude(int64_t x) { return x >= 0 ? x : -x - 1; }

}  // namespace

void CameraView::set(const int32_t* pos, uint16_t yawAngle, uint16_t pitchAngle, int viewWidth, int viewHeight,
                     uint16_t halfFov) {
  std::copy(pos, pos + 3, position);
  yaw = yawAngle;
  pitch = pitchAngle;
  width = viewWidth;
  height = viewHeight;

  const int signedYaw = static_cast<int16_t>(yawAngle);
  const int32_t sy = sine412(signedYaw);
  const int32_t cy = sine412(signedYaw + 0x4000);
  const int p = static_cast<int16_t>(static_cast<uint16_t>(-0x4000 - pitchAngle));
  const int32_t sp = sine412(p);
  const int32_t cp = sine412(p + 0x4000);

  right[0] = static_cast<int16_t>(cy);
  right[1] = static_cast<int16_t>(-sy);
  right[2] = 0;
  up[0] = static_cast<int16_t>((cp * sy) >> 12);
  up[1] = static_cast<int16_t>((cp * cy) >> 12);
  up[2] = static_cast<int16_t>(-sp);
  back[0] = static_cast<int16_t>((sy * sp) >> 12);
  back[1] = static_cast<int16_t>((cy * sp) >> 12);
  back[2] = static_cast<int16_t>(cp);

  const int64_t co = std::max<int32_t>(static_cast<int16_t>(sine412(halfFov + 0x4000)), kMinCosine);
  secant = static_cast<int16_t>(0x1000000 / co);
  const int64_t coSquared = (co * co) >> 12;
  const int64_t q = ((4096 - coSquared) << 32) / coSquared;
  const int64_t tanSquared = ((q << 12) >> 20) & ~int64_t{0xFFF};
  tanHigh = static_cast<int16_t>(static_cast<int32_t>(std::sqrt(static_cast<double>(tanSquared))));

  const int32_t aspect = static_cast<int16_t>((viewWidth << 12) / std::max(viewHeight, 1));
  tanWide = static_cast<int16_t>(static_cast<uint32_t>(aspect * tanHigh) >> 12);
}

bool CameraView::canSee(const int32_t* point, int32_t radius) const {
  const int64_t d[3] = {int64_t{point[0]} - position[0], int64_t{point[1]} - position[1],
                        int64_t{point[2]} - position[2]};
  const auto dot = [&d](const int16_t* axis) { return axis[0] * d[0] + axis[1] * d[1] + axis[2] * d[2]; };
  const int64_t depth = -dot(back) >> 12;
  const int64_t v = dot(up) >> 12;
  const int64_t h = dot(right) >> 12;
  const int64_t slack = int64_t{secant} * radius;
  if (magnitude(v) > ((tanHigh * depth + slack) >> 12)) return false;
  return magnitude(h) <= ((tanWide * depth + slack) >> 12);
}

// ---------------------------------------------------------------------------
// Chord test.

bool ChordCircle(const int32_t* a, const int32_t* b, const int32_t* centre, int32_t radius, uint16_t& enter,
                 uint16_t& leave, int32_t& length) {
  const int64_t dx = int64_t{b[0]} - a[0];
  const int64_t dy = int64_t{b[1]} - a[1];
  length = static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
  if (length <= 4095) return false;

  // In 1/128 units so that the squares stay in range.
  const int64_t dxs = dx >> 5;
  const int64_t dys = dy >> 5;
  const int64_t ex = (int64_t{a[0]} - centre[0]) >> 5;
  const int64_t ey = (int64_t{a[1]} - centre[1]) >> 5;
  const int64_t rs = radius >> 5;
  const int64_t qa = static_cast<int32_t>((dys * dys + dxs * dxs) >> 12);
  const int64_t qb = static_cast<int32_t>((dys * ey + dxs * ex) >> 12);
  const int64_t qc = static_cast<int32_t>(((rs + ex) * (ex - rs) + ey * ey) >> 12);
  const int64_t disc = qb * qb - qc * qa;
  if (qa == 0 || disc < 0) return false;

  const int64_t inv = ((int64_t{1} << 44) / qa) >> 20;
  const int64_t s = static_cast<uint32_t>(std::sqrt(static_cast<double>(disc)));
  const int64_t t0 = (((-qb * 4096 - s * 4096) >> 12) * inv) >> 12;
  const int64_t t1 = (((s * 4096 - qb * 4096) >> 12) * inv) >> 12;
  const bool meets = t0 < 0 ? t1 >= 0 : (t0 <= 4096 || t1 <= 4096);
  if (!meets) return false;
  enter = static_cast<uint16_t>(std::clamp<int64_t>(t0, 0, 4096));
  leave = static_cast<uint16_t>(std::clamp<int64_t>(t1, 0, 4096));
  return true;
}

// ---------------------------------------------------------------------------
// World sectors.

namespace {

constexpr int kSectorUnits = 50;
constexpr int kGridLeft = 3500;    // units west of 0
constexpr int kGridBottom = 2500;  // units south of 0

int indexOf(int x, int y) { return x * WorldSectors::kRows + y; }

}  // namespace

int WorldSectors::sectorOf(int32_t px, int32_t py, int& x, int& y) {
  const int32_t ux = px >> 12;
  const int32_t uy = py >> 12;
  x = std::clamp((ux + kGridLeft) / kSectorUnits, 0, kColumns - 1);
  y = std::clamp((uy + kGridBottom) / kSectorUnits, 0, kRows - 1);
  return y;
}

bool WorldSectors::inBox(const int32_t* point, int32_t r, int32_t qx, int32_t qy) {
  int x0, y0, x1, y1, x, y;
  sectorOf(point[0] - r, point[1] - r, x0, y0);
  sectorOf(point[0] + r, point[1] + r, x1, y1);
  sectorOf(qx, qy, x, y);
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

void WorldSectors::reset() {
  std::fill(std::begin(held), std::end(held), uint8_t{0});
  std::fill(std::begin(loaded), std::end(loaded), uint8_t{0});
  loadedList.clear();
  additional.clear();
  critical = 0;
  heldSector = -1;
}

bool WorldSectors::isLoaded(int x, int y) const {
  if (static_cast<unsigned>(x) >= kColumns || static_cast<unsigned>(y) >= kRows) return false;
  return loaded[indexOf(x, y)] != 0;
}

bool WorldSectors::loadedAt(int32_t px, int32_t py) const {
  int x, y;
  sectorOf(px, py, x, y);
  return isLoaded(x, y);
}

void WorldSectors::load(int index) {
  if (index < 0 || index >= kSectors || loaded[index]) return;
  loaded[index] = 1;
  loadedList.push_back(static_cast<uint16_t>(index));
}

int WorldSectors::hold(int32_t px, int32_t py) {
  int x, y;
  sectorOf(px, py, x, y);
  const int index = indexOf(x, y);
  if (index == heldSector) return index;
  if (heldSector >= 0) --held[heldSector];
  load(index);
  ++held[index];
  heldSector = index;
  return index;
}

void WorldSectors::area(int x, int y, int delta) {
  for (int column = std::max(x - 1, 0); column <= std::min(x + 1, kColumns - 1); ++column) {
    for (int row = std::max(y - 1, 0); row <= std::min(y + 1, kRows - 1); ++row) {
      const int index = indexOf(column, row);
      if (delta >= 1) load(index);
      held[index] = static_cast<uint8_t>(held[index] + delta);
    }
  }
}

void WorldSectors::updateCriticalArea(const int32_t* focus, const CameraView& view) {
  const int64_t bz = view.back[2];
  if (bz == 0) return;
  const int64_t e = (((int64_t{view.position[2]} + 102400) << 32) / -bz) >> 20;
  constexpr int64_t kReach = 0x20000;  // 32 units
  const int64_t gx = std::clamp(view.position[0] - int64_t{focus[0]} - ((e * -view.back[0]) >> 12), -kReach, kReach);
  const int64_t gy = std::clamp(view.position[1] - int64_t{focus[1]} - ((e * -view.back[1]) >> 12), -kReach, kReach);
  int x, y;
  sectorOf(static_cast<int32_t>(focus[0] + gx), static_cast<int32_t>(focus[1] + gy), x, y);
  const uint16_t packed = static_cast<uint16_t>((x << 8) | y);
  if (packed == critical) return;
  if (critical != 0) area(critical >> 8, critical & 0xFF, -1);
  critical = packed;
  if (critical != 0) area(x, y, 1);
}

void WorldSectors::setAdditionalAreas(const std::vector<std::array<int32_t, 3>>& points) {
  std::vector<uint16_t> next;
  next.reserve(points.size());
  for (const auto& point : points) {
    int x, y;
    sectorOf(point[0], point[1], x, y);
    next.push_back(static_cast<uint16_t>(indexOf(x, y)));
  }
  std::sort(next.begin(), next.end());
  next.erase(std::unique(next.begin(), next.end()), next.end());

  for (uint16_t index : additional)
    if (!std::binary_search(next.begin(), next.end(), index)) area(index / kRows, index % kRows, -1);
  for (uint16_t index : next)
    if (!std::binary_search(additional.begin(), additional.end(), index)) area(index / kRows, index % kRows, 1);
  additional = std::move(next);
}

void WorldSectors::collect() {
  std::erase_if(loadedList, [this](uint16_t index) {
    if (held[index] != 0) return false;
    loaded[index] = 0;
    return true;
  });
}

// ---------------------------------------------------------------------------
// Local area.

void LocalArea::reset(FrameScheduler& scheduler) {
  pavementLinks.clear();
  roadLinks.clear();
  spawnCursor = 0;
  roadTurn = pavementRebuilt = idleTick = false;
  schedule.period = 16;
  schedule.phase = static_cast<uint8_t>(scheduler.lowestBin(16) & 15);
  for (int k = 0; k < 4; ++k) ++scheduler.bins[schedule.phase + 16 * k];
}

// The spawn links come with the population; until then every tick is idle.
void LocalArea::update(Game&) {
  pavementRebuilt = false;
  idleTick = true;
}
