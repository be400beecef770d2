// Flapping openings, panels knocked off as tumbling debris, and the visible
// state of a vehicle as the other players receive it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/model.h"
#include "base/random.h"
#include "include/zoq_host_api.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"

using namespace fixedpoint;

namespace {

// Four doors then the hatch, one bit each in flapping, openDoors and the replicated state.
constexpr int kPanels = 5;
constexpr int kHatch = 4;
// -20 units: panels at or below this height are no longer moved, and setReplicatedDestruction
// parks here the panels it could not create.
constexpr int32_t kParkedZ = -81920;
constexpr int kStrengthExplosion = 40960;
constexpr int kStrengthLoose = 16384;

// s = x² + y² + z² + w²; each component × ⌊2^56 / s⌋ × ⌊√(4s)⌋, rounded by
// 2^44 and shifted by 45, so that a quaternion of length 4096 stays as it is.
void normaliseQuat(int32_t* q) {
  int64_t s = 0;
  for (int i = 0; i < 4; ++i) s += int64_t(q[i]) * q[i];
  // A zero quaternion becomes the identity, with w = 4096.
  if (s == 0) {
    q[0] = q[1] = q[2] = 0;
    q[3] = 4096;
    return;
  }
  const int64_t f = (int64_t(1) << 56) / s * int64_t(std::sqrt(double(4 * s)));
  for (int i = 0; i < 4; ++i) q[i] = int32_t((int64_t(q[i]) * f + (int64_t(1) << 44)) >> 45);
}

// The trace method: the inverse of the rotation that debrisNode builds.
void quatFromMatrix(const float (&r)[3][3], double (&q)[4]) {
  const double trace = double(r[0][0]) + r[1][1] + r[2][2];
  // The branch picks the largest of the trace and the diagonal entries so that s stays large;
  // components are x, y, z, w, with w at index 3. The s == 0 guards give zeros instead of dividing
  // by zero.
  if (trace > 0) {
    const double s = 2.0 * std::sqrt(1.0 + trace);
    q[3] = s / 4;
    q[0] = (r[2][1] - r[1][2]) / s;
    q[1] = (r[0][2] - r[2][0]) / s;
    q[2] = (r[1][0] - r[0][1]) / s;
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + r[0][0] - r[1][1] - r[2][2]));
    q[0] = s / 4;
    q[1] = s == 0 ? 0 : (r[0][1] + r[1][0]) / s;
    q[2] = s == 0 ? 0 : (r[0][2] + r[2][0]) / s;
    q[3] = s == 0 ? 0 : (r[2][1] - r[1][2]) / s;
  } else if (r[1][1] > r[2][2]) {
    const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + r[1][1] - r[0][0] - r[2][2]));
    q[1] = s / 4;
    q[0] = s == 0 ? 0 : (r[0][1] + r[1][0]) / s;
    q[2] = s == 0 ? 0 : (r[1][2] + r[2][1]) / s;
    q[3] = s == 0 ? 0 : (r[0][2] - r[2][0]) / s;
  } else {
    const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + r[2][2] - r[0][0] - r[1][1]));
    q[2] = s / 4;
    q[0] = s == 0 ? 0 : (r[0][2] + r[2][0]) / s;
    q[1] = s == 0 ? 0 : (r[1][2] + r[2][1]) / s;
    q[3] = s == 0 ? 0 : (r[1][0] - r[0][1]) / s;
  }
}

// The opening's door record: doors 0..3, then the hatch.
Vehicle::Door& openingDoor(Vehicle& v, int i) { return i == kHatch ? v.hatch : v.doors[i]; }
const Vehicle::Door& openingDoor(const Vehicle& v, int i) { return i == kHatch ? v.hatch : v.doors[i]; }

void resetPanel(Vehicle::Panel& p) {
  p = Vehicle::Panel{};
  p.quat[3] = 4096;
}

int8_t clampSpeed(int64_t s) { return int8_t(std::clamp<int64_t>(s, -128, 127)); }

}  // namespace

// Fails for an index past the hatch, a panel already off, a panel without an opening (hasDoor
// below 1), or a node outside worldNodes. The panel starts at the node's world position and
// rotation. Its velocity is the vehicle's, plus 2 × strength outward in the horizontal plane, plus
// random offsets scaled by k = strength × 410 / 4096: an explosion (40960) throws it 81920 outward
// with k = 4100.
bool Vehicle::createDebris(int panel, int strength, const Model& model) {
  if (panel < 0 || panel > kHatch || debris[panel].detached) return false;
  const int n = hasDoor[panel];
  if (n < 1 || n >= int(model.worldNodes.size())) return false;
  const NodeMatrix& node = model.worldNodes[size_t(n)];
  Panel& p = debris[panel];

  int32_t local[3];
  for (int i = 0; i < 3; ++i) local[i] = int32_t(std::lround(node.m[9 + i] * 4096.0f));
  localToWorld(local, p.pos);

  // World rotation: the body's axes (columns) times the node's rotation.
  float r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = 0.0f;
      // orient holds body axis a in entries 3a..3a+2, so r[i][j] sums component i of each axis a
      // times the node's rotation entry (a, j).
      for (int a = 0; a < 3; ++a) sum += (float(orient[3 * a + i]) / 4096.0f) * node.m[3 * a + j];
      r[i][j] = sum;
    }
  double q[4];
  quatFromMatrix(r, q);
  for (int i = 0; i < 4; ++i) p.quat[i] = int32_t(std::lround(q[i] * 4096.0));
  normaliseQuat(p.quat);

  const double dx = double(p.pos[0]) - pos[0], dy = double(p.pos[1]) - pos[1];
  const double len = std::sqrt(dx * dx + dy * dy);
  const int64_t ux = len == 0 ? 0 : std::lround(4096.0 * dx / len);
  const int64_t uy = len == 0 ? 0 : std::lround(4096.0 * dy / len);
  p.vel[0] = int32_t(((ux * 2 * strength) >> 12) + vel[0]);
  p.vel[1] = int32_t(((uy * 2 * strength) >> 12) + vel[1]);
  p.vel[2] = vel[2];

  const int64_t k = (int64_t(strength) * 410) >> 12;
  const int64_t r1 = Rand32NonCritical(81920);
  const int64_t r2 = Rand32NonCritical(81920);
  const int64_t r3 = Rand32NonCritical(122880);
  p.vel[0] += int32_t(((r1 - 40960) * k) >> 12);
  p.vel[2] += int32_t(((r3 + 122880) * k) >> 12);
  p.vel[1] += int32_t(((r2 - 40960) * k) >> 12);

  p.angVel[0] = int32_t(Rand32NonCritical(81920)) - 40960;
  p.angVel[1] = int32_t(Rand32NonCritical(8192)) - 4096;
  p.angVel[2] = int32_t(Rand32NonCritical(81920)) - 40960;
  if (panel == kHatch) std::swap(p.angVel[1], p.angVel[2]);

  p.detached = 1;
  // The panel's flapping bit is also set, so destructionState reports both bits for it.
  flapping |= uint8_t(1u << panel);
  return true;
}

// Five draws are taken every time, one per panel, whether or not the panel is already off; a draw
// above 64 tries to detach it.
void Vehicle::explosionDebris(const Model* model) {
  if (!model) return;
  for (int i = 0; i < kPanels; ++i) {
    const unsigned draw = Rand16Critical(255);
    if (draw > 64 && !debris[i].detached) createDebris(i, kStrengthExplosion, *model);
  }
}

void Vehicle::damageDoors(unsigned amount) {
  if (amount <= 6) return;
  if (Rand16Critical(16) <= 6) return;
  const unsigned a = Rand16Critical(100);
  // Draws up to 24 pick door 0, up to 49 door 1, up to 54 door 2, up to 59 door 3, and any higher
  // draw picks the hatch.
  const int b = a <= 24 ? 0 : a <= 49 ? 1 : a <= 54 ? 2 : a <= 59 ? 3 : kHatch;
  if (debris[b].detached) return;
  const uint8_t bit = uint8_t(1u << b);
  // An opening that is already flapping and is hit again is scheduled to come off; processDebris
  // carries this out once it has a model. Otherwise a door starts flapping only while doors 1 to 3
  // are all still, and the hatch always can.
  if (flapping & bit) {
    detachStrength[b] = kStrengthLoose;
  } else if (b == kHatch || (flapping & 0xE) == 0) {
    flapping |= bit;
  }
}

// e is the velocity change since the last flapping call, less about a tenth of the velocity, with
// 23751 taken off z. Its forward part o swings the openings, and the doors also take twice the
// size of the yaw rate. flapPrevVel is updated only while something flaps.
void Vehicle::flapDoors() {
  unsigned active = flapping;
  for (int i = 0; i < kPanels; ++i)
    if (debris[i].detached) active &= ~(1u << i);
  if (active == 0) return;

  const int16_t* forward = orient + 3;
  const int16_t* up = orient + 6;
  int64_t e[3];
  for (int k = 0; k < 3; ++k) e[k] = int64_t(flapPrevVel[k]) - vel[k] - ((int64_t(vel[k]) * 409) >> 12);
  e[2] -= 23751;
  const int64_t o = int64_t(forward[0]) * e[0] + int64_t(forward[1]) * e[1] + int64_t(forward[2]) * e[2];
  std::copy(vel, vel + 3, flapPrevVel);

  const int64_t w = dot64(angVel, up);
  const int32_t a = int32_t((o >> 12) + 2 * (std::abs(w) >> 12));

  for (int i = 0; i < 4; ++i) {
    if (!(active & (1u << i)) || hasDoor[i] < 1) continue;
    Door& d = doors[i];
    const int64_t g = d.angle;
    // Below angle 40 a door gets an extra push of (40 - angle) × 1228; its speed loses 204/4096 of
    // itself and is clamped to −128..127.
    const int64_t push = int64_t(a) + (g <= 39 ? (40 - g) * 1228 : 0);
    d.speed = clampSpeed(d.speed + ((push - 204 * int64_t(d.speed)) >> 12));
  }
  if ((active & (1u << kHatch)) && hasDoor[kHatch] >= 1) {
    int32_t m = int32_t(o >> 12);
    if (hatchAtRear) m = -m;
    const int64_t g = hatch.angle;
    const int64_t pull = int64_t(m) - (40 - g) * 1228;
    int64_t c;
    // The hatch's pull depends on its angle band: 40 and up, 31–39, 10–30, and below 10, where the
    // angle is reset to 0 and only a non-positive pull remains.
    if (g >= 40) {
      c = int64_t(m) + 4096;
    } else if (g >= 31) {
      c = pull + 4096;
    } else if (g >= 10) {
      c = pull;
    } else {
      c = std::min<int64_t>(pull, 0);
      hatch.angle = 0;
    }
    hatch.speed = clampSpeed(hatch.speed - ((c + 204 * int64_t(hatch.speed)) >> 12));
  }
}

void Vehicle::processDebris(const Model* model) {
  if (model && hasDoor[kHatch] >= 1 && hasDoor[kHatch] < int(model->nodes.size()))
    hatchAtRear = model->nodes[size_t(hasDoor[kHatch])].m[10] < 0.0f;

  for (int i = 0; i < kPanels; ++i) {
    Panel& p = debris[i];
    if (p.detached) {
      if (p.pos[2] > kParkedZ) {
        for (int k = 0; k < 2; ++k) {
          // Drag takes 204/4096 of each velocity component per tick, gravity takes 3944 off z, and
          // 17/512 of the velocity is added to the position; from rest the first tick leaves vel z
          // at −3747 and drops the panel by 125.
          p.vel[k] -= mul12(p.vel[k], 204);
          p.pos[k] += int32_t((int64_t(p.vel[k]) * 17) >> 9);
        }
        const int64_t t = int64_t(p.vel[2]) - 3944;
        p.vel[2] = int32_t(t - ((t * 204) >> 12));
        p.pos[2] += int32_t((int64_t(p.vel[2]) * 17) >> 9);

        // Half the angular velocity times the quaternion gives the quaternion's rate of change in
        // 4.12; the code takes a 17/512 step and renormalises.
        const int64_t hx = p.angVel[0] / 2, hy = p.angVel[1] / 2, hz = p.angVel[2] / 2;
        const int64_t x = p.quat[0], y = p.quat[1], z = p.quat[2], w = p.quat[3];
        const int32_t d[4] = {int32_t((w * hx + y * hz - z * hy) >> 12), int32_t((w * hy + z * hx - x * hz) >> 12),
                              int32_t((w * hz + x * hy - y * hx) >> 12), int32_t((-x * hx - y * hy - z * hz) >> 12)};
        for (int k = 0; k < 4; ++k) p.quat[k] += int32_t((int64_t(d[k]) * 17) >> 9);
        normaliseQuat(p.quat);
      }
      // A pending strength for a panel that is already off is dropped; without a model it waits.
      if (detachStrength[i] != 0 && model) detachStrength[i] = 0;
    } else if (detachStrength[i] != 0 && model) {
      createDebris(i, detachStrength[i], *model);
      detachStrength[i] = 0;
    }
  }
}

// Finds the detached panel whose opening node is node and writes its pose relative to the model.
// Each of the first three 4-float groups of modelMatrix is dotted with the panel's world rotation
// and offset, then divided by its squared length, which undoes a matrix whose axes are orthogonal.
bool Vehicle::debrisNode(int node, const float* modelMatrix, NodeMatrix& out) const {
  // A panel without an opening (number below 1) has no node of its own,
  // even when a replicated word marked it off.
  int found = -1;
  for (int i = 0; i < kPanels && found < 0; ++i)
    if (debris[i].detached && hasDoor[i] >= 1 && hasDoor[i] == node) found = i;
  if (found < 0) return false;
  const Panel& p = debris[found];

  const float x = float(p.quat[0]) / 4096.0f, y = float(p.quat[1]) / 4096.0f;
  const float z = float(p.quat[2]) / 4096.0f, w = float(p.quat[3]) / 4096.0f;
  const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                         {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                         {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  float d[3];
  for (int k = 0; k < 3; ++k) d[k] = float(p.pos[k]) / 4096.0f - modelMatrix[12 + k];

  for (int i = 0; i < 3; ++i) {
    const float* c = modelMatrix + 4 * i;
    float q = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    if (q == 0.0f) q = 1.0f;
    for (int j = 0; j < 3; ++j) out.m[3 * i + j] = (c[0] * r[0][j] + c[1] * r[1][j] + c[2] * r[2][j]) / q;
    out.m[9 + i] = (c[0] * d[0] + c[1] * d[1] + c[2] * d[2]) / q;
  }
  out.parent = 0;
  return true;
}

// Bits 9–13 hold flapping, 14–18 the detached panels, 19–20 the burst tyres, and 21–30 the smoke
// timer. The timer is read as signed and clamped to 0..1023, so a timer of 0x8000 or more sends 0.
// Bits 0–8 stay clear.
uint32_t Vehicle::destructionState() const {
  uint32_t state = uint32_t(flapping & 31) << 9;
  for (int i = 0; i < kPanels; ++i)
    if (debris[i].detached) state |= 1u << (14 + i);
  if (tyres[0].burst) state |= 1u << 19;
  if (tyres[1].burst) state |= 1u << 20;
  const int32_t smoke = std::clamp<int32_t>(int16_t(smokeTimer), 0, 1023);
  return state | (uint32_t(smoke) << 21);
}

// An opening that flaps here but not in state is shut and its door record is reset. A panel newly
// off is created, with the explosion strength when dead; if that fails or there is no model, it is
// only marked off and parked at kParkedZ, where processDebris never moves it. A panel that is back
// on is reset.
void Vehicle::setReplicatedDestruction(unsigned state, const Model* model) {
  for (int i = 0; i < kPanels; ++i) {
    if ((flapping & (1u << i)) && !(state & (1u << (9 + i)))) {
      openDoors = uint8_t(openDoors & ~(1u << i));
      openingDoor(*this, i) = Door{};
    }
    Panel& p = debris[i];
    const bool off = state & (1u << (14 + i));
    if (off && !p.detached) {
      if (model) createDebris(i, dead ? kStrengthExplosion : kStrengthLoose, *model);
      if (!p.detached) {
        p.detached = 1;
        p.pos[2] = kParkedZ;
      }
    } else if (!off && p.detached) {
      resetPanel(p);
    }
    // Pending detaches are dropped either way; the state word alone decides.
    detachStrength[i] = 0;
  }
  flapping = uint8_t((state >> 9) & 31);
  tyres[0].burst = (state >> 19) & 1;
  tyres[1].burst = (state >> 20) & 1;
  smokeTimer = uint16_t((state >> 21) & 1023);
  if (dead) smokeLife = smokeTimer;
}

// Lights: bit 0 engine, 1 siren, 2–3 lightBits, 4 forced, 5 brake hold. Tyre flags hold the
// front's skidding, popped and on-ground states in bits 0–2 and the rear's in bits 3–5.
void Vehicle::getVisual(ZoqVehicleVisual& out, unsigned counter) const {
  std::memset(&out, 0, sizeof out);
  out.size = sizeof(ZoqVehicleVisual);
  out.lights = (engineOn ? 1u : 0u) | (sirenOn ? 2u : 0u) | (uint32_t(lightBits & 3) << 2) |
               (lightsForced ? 16u : 0u) | (brakeLightHold ? 32u : 0u);
  out.drive_flags = gearFlags & 0x106u;
  const Tyre& front = tyres[0];
  const Tyre& rear = tyres[1];
  out.tyre_flags = (front.skidding ? 1u : 0u) | (front.popped ? 2u : 0u) | (front.onGround ? 4u : 0u) |
                   (rear.skidding ? 8u : 0u) | (rear.popped ? 16u : 0u) | (rear.onGround ? 32u : 0u);
  out.skid_state = burnoutState;
  out.steer = steerAngle;
  out.motion1 = lean;
  out.motion2 = bikePitch;
  out.motion3 = footDown;
  out.doors_open = openDoors & 31u;
  for (int i = 0; i < kPanels; ++i) out.door_angle[i] = openingDoor(*this, i).angle;
  // setVisual stores in.light_phase minus its own counter, so a later getVisual on the receiver
  // returns the sent phase advanced by however far its counter has moved since; unsigned wrap
  // keeps this exact.
  out.light_phase = counter + uint32_t(lightTickOffset);
  // A zero lightPhase falls back to the vehicle id as the seed.
  out.light_seed = lightPhase != 0 ? uint32_t(lightPhase) : id;
}

void Vehicle::setVisual(const ZoqVehicleVisual& in, unsigned counter, int keepDoor) {
  engineOn = (in.lights & 1) && !dead;
  sirenOn = (in.lights >> 1) & 1;
  lightBits = (in.lights >> 2) & 3;
  lightsForced = (in.lights >> 4) & 1;
  brakeLightHold = (in.lights >> 5) & 1;
  // Only bits 0x106 come from the sender; 0xFEF9 is their complement, so the local bits are kept.
  gearFlags = uint16_t((gearFlags & 0xFEF9u) | (in.drive_flags & 0x106u));
  burnoutState = uint8_t(in.skid_state);
  Tyre& front = tyres[0];
  Tyre& rear = tyres[1];
  front.skidding = in.tyre_flags & 1;
  front.popped = (in.tyre_flags >> 1) & 1;
  front.onGround = (in.tyre_flags >> 2) & 1;
  rear.skidding = (in.tyre_flags >> 3) & 1;
  rear.popped = (in.tyre_flags >> 4) & 1;
  rear.onGround = (in.tyre_flags >> 5) & 1;
  steerAngle = in.steer;
  lean = in.motion1;
  bikePitch = in.motion2;
  footDown = in.motion3;
  for (int i = 0; i < kPanels; ++i) {
    // Openings with a pending local change, and keepDoor, keep their local state; the others take
    // the sent angle and open bit and come to rest.
    if ((doorChanges & (1u << i)) || i == keepDoor) continue;
    Door& d = openingDoor(*this, i);
    d.angle = uint16_t(in.door_angle[i]);
    d.speed = 0;
    d.state = 0;
    openDoors = uint8_t((openDoors & ~(1u << i)) | (in.doors_open & (1u << i)));
  }
  lightTickOffset = int32_t(in.light_phase - counter);
  lightPhase = int32_t(in.light_seed);
}
