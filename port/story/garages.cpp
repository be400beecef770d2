/*
 * Builds garage records from the bytes of garages.dat and animates each garage's door one step per
 * tick. parse reads three 32-bit and two 16-bit values from each 16-byte record, then derives a
 * whole-unit base height and a door point ahead of the garage along its heading. open and close
 * only set a state, and process then moves the lift until it reaches a stop, running a garage's
 * whenOpen function once when its door opens fully. closest and doorOf turn a world point or a
 * collision prop back into a garage index. doorZ, position and state return 0, zeros or Closed for
 * an index outside the list.
 */
#include "story/garages.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "engine/gamefs.h"
#include "engine/le.h"

namespace {

constexpr int16_t kLiftStep = 819;
constexpr int16_t kLiftFull = 0x2FFF;    // at or below it the door still rises
constexpr int16_t kLiftNearly = 0x2CCC;  // above it the door is done
constexpr int64_t kDoorReach = 0x999900000;
constexpr int32_t kDoorPropKind = 1;
constexpr int64_t kDoorSlack = 4095;

int32_t sinScaled(int16_t angle) {
  return static_cast<int32_t>(std::lround(std::sin(angle * std::numbers::pi / 32768.0) * 4096.0));
}

}  // namespace

bool Garages::load(const std::string& dataDir) {
  // Cleared before the read, so a failed load leaves no garages rather than the previous list.
  garages.clear();
  GameFs fs;
  fs.open(dataDir);
  std::vector<uint8_t> bytes;
  if (!fs.read("garages.dat", bytes)) return false;
  parse(bytes);
  return true;
}

void Garages::parse(std::span<const uint8_t> bytes) {
  garages.clear();
  // The bound stops at the last whole record: 40 bytes give two garages and the last 8 bytes are
  // dropped.
  for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    const uint8_t* r = bytes.data() + at;
    Garage g;
    for (int i = 0; i < 3; ++i) g.position[i] = les32(r + 4 * i);
    g.heading = les16(r + 12);
    g.doorModel = les16(r + 14);
    // Shifting out the 12 fraction bits keeps whole units only, so a z of 0x5800 (5.5 units) is
    // stored as 5.
    g.baseHeight = static_cast<uint16_t>(g.position[2] >> 12);
    const int64_t s = sinScaled(g.heading);
    // Adding a quarter turn (0x4000) to the heading gives the cosine, so x follows the sine and y
    // follows the cosine. A heading of 0 puts the door point straight along +y.
    const int64_t c = sinScaled(static_cast<int16_t>(g.heading + 0x4000));
    // s is scaled by 4096, and kDoorReach >> 33 is 0x9999 / 8192, so at full sine the offset is
    // 4096 * 39321 / 8192 = 19660, about 4.8 units.
    g.doorPoint[0] = static_cast<int32_t>(g.position[0] + ((s * kDoorReach) >> 33));
    g.doorPoint[1] = static_cast<int32_t>(g.position[1] + ((c * kDoorReach) >> 33));
    garages.push_back(std::move(g));
  }
}

void Garages::process() {
  // By index: a when-open function may change the list.
  for (size_t i = 0; i < garages.size(); ++i) {
    Garage& g = garages[i];
    if (g.state == Opening) {
      const int16_t before = g.lift;
      // Each tick adds 819. Starting from 0, the lift is 12285 at the start of the 16th tick,
      // which is past kLiftNearly (11468), so the door snaps to kLiftOpen on that tick. A door
      // that is already fully open (12288) is not raised and finishes at once.
      if (before <= kLiftFull) g.lift = static_cast<int16_t>(before + kLiftStep);
      if (before > kLiftNearly) {
        g.state = Open;
        g.lift = kLiftOpen;
        // Taken out first: it runs once, and may attach the next one.
        if (std::function<void()> fn = std::exchange(g.whenOpen, nullptr)) fn();
      }
    } else if (g.state == Closing) {
      // From kLiftOpen, 15 steps of 819 leave 3, which is no longer above the step, so the door
      // closes on the 16th tick.
      if (g.lift > kLiftStep) {
        g.lift = static_cast<int16_t>(g.lift - kLiftStep);
      } else {
        g.state = Closed;
        g.lift = 0;
      }
    }
  }
}

void Garages::open(int garage) {
  if (valid(garage)) garages[size_t(garage)].state = Opening;
}

void Garages::close(int garage) {
  if (valid(garage)) garages[size_t(garage)].state = Closing;
}

void Garages::whenOpen(int garage, std::function<void()> fn) {
  if (valid(garage)) garages[size_t(garage)].whenOpen = std::move(fn);
}

int Garages::closest(const int* point) const {
  int best = -1;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (int i = 0; i < count(); ++i) {
    const Garage& g = garages[size_t(i)];
    // Each coordinate is widened to 64 bits before subtracting so the difference cannot overflow
    // 32 bits. The height is compared against one unit (4096) above the garage's base position.
    const double dx = static_cast<double>(int64_t{g.doorPoint[0]} - point[0]);
    const double dy = static_cast<double>(int64_t{g.doorPoint[1]} - point[1]);
    const double dz = static_cast<double>(int64_t{g.position[2]} + 4096 - point[2]);
    const auto distance = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy + dz * dz));
    // A strict less-than keeps the earlier garage on a tie. An empty list returns -1.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

int Garages::doorOf(const Collision::Prop& prop) const {
  if (prop.kind != kDoorPropKind) return -1;
  for (int i = 0; i < count(); ++i) {
    const Garage& g = garages[size_t(i)];
    if (prop.type != static_cast<uint16_t>(g.doorModel)) continue;
    const int64_t offset = (int64_t{prop.x} + prop.y) - (int64_t{g.doorPoint[0]} + g.doorPoint[1]);
    if (offset <= kDoorSlack) return i;
  }
  return -1;
}

int32_t Garages::doorZ(int garage) const {
  if (!valid(garage)) return 0;
  const Garage& g = garages[size_t(garage)];
  return static_cast<int16_t>((int32_t{g.baseHeight} << 12) + g.lift);
}

void Garages::position(int garage, int* out) const {
  if (!valid(garage)) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  for (int i = 0; i < 3; ++i) out[i] = garages[size_t(garage)].position[i];
}

int Garages::count() const { return static_cast<int>(garages.size()); }

int32_t Garages::state(int garage) const { return valid(garage) ? garages[size_t(garage)].state : Closed; }
