#include "world/localarea.h"

#include <algorithm>

void FrameScheduler::reset() { std::fill(std::begin(bins), std::end(bins), int8_t{0}); }

void FrameScheduler::create(Schedule& schedule, int period) {
  schedule.period = static_cast<uint8_t>(period);
  schedule.phase = static_cast<uint8_t>(period > 0 ? lowestBin(period) % period : 0);
  if (period <= 0) return;
  for (int bin = schedule.phase, steps = 0; steps < 64; bin = (bin + period) & 63, steps += period) ++bins[bin];
}

// The search for the least loaded run of phases comes with the scheduler's
// own change; until then every schedule starts at phase 0.
int FrameScheduler::lowestBin(int) const { return 0; }

void WorldSectors::reset() {
  std::fill(std::begin(held), std::end(held), uint8_t{0});
  std::fill(std::begin(loaded), std::end(loaded), uint8_t{0});
  loadedList.clear();
  additional.clear();
  critical = 0;
  heldSector = -1;
}

// The view's vectors, the sectors' holds and the collection come with the
// view and the sectors' own change; until then the view keeps its point and
// angles and every sector counts as loaded.
void CameraView::set(const int32_t* p, uint16_t yawAngle, uint16_t pitchAngle, int w, int h, uint16_t) {
  std::copy(p, p + 3, position);
  yaw = yawAngle;
  pitch = pitchAngle;
  width = w;
  height = h;
}

int WorldSectors::hold(int32_t, int32_t) { return heldSector; }
void WorldSectors::updateCriticalArea(const int32_t*, const CameraView&) {}
void WorldSectors::setAdditionalAreas(const std::vector<std::array<int32_t, 3>>&) {}
void WorldSectors::collect() {}
bool WorldSectors::loadedAt(int32_t, int32_t) const { return true; }

void LocalArea::reset(FrameScheduler& scheduler) {
  pavementLinks.clear();
  roadLinks.clear();
  spawnCursor = 0;
  roadTurn = pavementRebuilt = idleTick = false;
  schedule.period = 16;
  schedule.phase = static_cast<uint8_t>(scheduler.lowestBin(16) & 15);
  for (int k = 0; k < 4; ++k) ++scheduler.bins[schedule.phase + 16 * k];
}
