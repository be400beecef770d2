// The vehicle record: deriving a vehicle's physical constants from its model,
// and the geometric accessors the rest of the game uses.
#include "vehicles/vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/lookups.h"
#include "base/fixedpoint.h"

using fixedpoint::mul12;
using fixedpoint::shl64;

namespace {

// Degrees (4.12) to 4.12 radians: value × π / 180, truncating.
int32_t degreesToRadians(int32_t degrees) { return int32_t(int64_t(degrees) * 12868 / 737280); }

// 2^44 / v >> 20: the 4.12 inverse of a 4.12 value (0 for 0).
int32_t inverse12(int64_t v) { return v == 0 ? 0 : int32_t(((int64_t{1} << 44) / v) >> 20); }

// (a << 32) / b >> 20: a / b as 4.12.
int64_t ratio12(int64_t a, int64_t b) { return (shl64(a, 32) / b) >> 20; }

// (x × x) >> 12.
int64_t square12(int64_t x) { return (x * x) >> 12; }

// Builds one axle's tyre from the model. Friction starts at its maximum and the tyre starts on the
// ground; spin, forces and contact stay at their zero defaults until the tyre code fills them.
Vehicle::Tyre tyreOf(const VehicleInfo& info, bool front) {
  Vehicle::Tyre t;
  t.slideLong = front ? info.frontSlideLong : info.rearSlideLong;
  t.slideLat = front ? info.frontSlideLat : info.rearSlideLat;
  t.frictionMax = t.friction = info.tyreFriction;
  t.axleY = front ? info.frontAxleY : info.rearAxleY;
  t.stiffness = int32_t(front ? info.frontStiffness : info.rearStiffness);
  t.front = front;
  t.onGround = 1;
  return t;
}

// The gear ratio at the rev limit through the gear-count factor, against the
// model's top speed: the wheel speed in mph reached at maxRpm over topSpeed.
int32_t finalDriveOf(int32_t maxRpm, int32_t wheelRadius, int32_t topSpeed, int gearCount) {
  // Guarding gearCount to 1..6 keeps the table index gearCount - 1 within 0..5. Any other count, a
  // zero factor or a zero top speed gives a finalDrive of 0.
  if (gearCount < 1 || gearCount > 6) return 0;
  const int64_t r = TheGameplayTables()->gearCountFactors[size_t(gearCount - 1)];
  if (r == 0 || topSpeed == 0) return 0;
  const int32_t q1 = int32_t((shl64(maxRpm, 32) / r) >> 20);
  const int32_t q2 = q1 / 30;
  // q1 is maxRpm over the gear factor as 4.12. Dividing by 30 and multiplying by the same π factor
  // as degreesToRadians turns revolutions per minute into radians per second. Multiplying by
  // wheelRadius then gives the rim speed, which the next lines scale and divide by the 4.12
  // topSpeed.
  const int32_t q3 = int32_t((int64_t(q2) * 12868) >> 12);
  const int32_t q4 = int32_t((int64_t(q3) * wheelRadius) >> 12);
  const int64_t q5 = shl64((int64_t(q4) * 14745) >> 12, 32) / 6590;
  return int32_t((shl64(q5 >> 20, 32) / topSpeed) >> 20);
}

// Gives the front axle's share of the weight as 4.12. The nearer the centre of gravity is to an
// axle, the more weight that axle carries. Example: axles at y = 8192 and -8192 with cgY = 4096
// give distances of 4096 and 12288, a ratio of 1024, and a result of 3072. Zero total distance
// gives 4096.
int32_t frontWeightOf(int32_t frontAxleY, int32_t rearAxleY, int32_t cgY) {
  const int64_t front = std::abs(int64_t(frontAxleY) - cgY);
  const int64_t rear = std::abs(int64_t(rearAxleY) - cgY);
  if (front + rear == 0) return 4096;
  return int32_t(4096 - ratio12(front, front + rear));
}

}  // namespace

// Fills a value-constructed vehicle from its model. The order matters: placeUpright and the
// geometry below read cg, halfExt and mass set earlier.
void Vehicle::init(const VehicleInfo& info, int modelIndex, const int* at, short headingAngle, int paint) {
  model = modelIndex;
  riderCanFall = isBike = info.kind == 1;
  // lockKind is bits 3 and 4 of the model flags.
  lockKind = (info.flags >> 3) & 3;
  locked = hotwireFailed = 0;
  colour = paint;

  // The x and y half sizes are scaled by 9010/8192. For example, 4096 becomes 4505; the height is
  // kept as stored.
  halfExt[0] = (info.halfSize[0] * 9010) >> 13;
  halfExt[1] = (info.halfSize[1] * 9010) >> 13;
  halfExt[2] = info.halfSize[2];
  mass = int32_t(info.mass);
  canBurnout = (info.flags >> 9) & 1;
  riderFixed = (info.flags >> 10) & 1;

  if (info.cg[0] != 0 || info.cg[1] != 0 || info.cg[2] != 0) {
    for (int i = 0; i < 3; ++i) cg[i] = info.cg[i];
  } else {
    cg[0] = 0;
    cg[1] = 4096;
    cg[2] = (info.halfSize[2] * 818) >> 12;
  }
  boxCentre[0] = boxCentre[1] = 0;
  // Because the origin is on the ground, the box centre sits one half height up. The box therefore
  // spans from the ground to twice the half height.
  boxCentre[2] = info.halfSize[2];

  driveFront = info.driveFront;
  brakeFront = info.brakeFront;
  wheelRadius = info.wheelRadius;
  drag = info.drag;
  brakeForce = int32_t(info.brakeForce);
  maxSteer = degreesToRadians(info.maxSteer);
  rollSteer = degreesToRadians(info.rollSteer);
  steerFade = degreesToRadians(info.steerFade);

  tyres[0] = tyreOf(info, true);
  tyres[1] = tyreOf(info, false);
  tyreFriction = info.tyreFriction;

  for (int i = 0; i < 6; ++i) swayParams[i] = int32_t(info.sway[i]);
  std::copy(std::begin(info.hasDoor), std::end(info.hasDoor), hasDoor);
  // Slots 0..3 take the model's doors; slot 4 takes the hatch.
  hasDoor[4] = info.hasHatch;
  std::memcpy(doorPos, info.doorPos, sizeof doorPos);
  std::memcpy(seatPos, info.seatPos, sizeof seatPos);
  std::memcpy(lightPos, info.lightPos, sizeof lightPos);
  std::memcpy(roofLightPos, info.roofLightPos, sizeof roofLightPos);
  modelFlags = info.flags;
  seatCount = int32_t(info.seatCount);

  sirenOn = inPursuit = 0;
  restorePanels();
  std::fill(std::begin(occupants), std::end(occupants), -1);

  maxRpm = int32_t(info.maxRpm);
  engineTorque = int32_t(info.engineTorque);
  engineBrake = info.engineBrake;
  gearCount = info.gearCount;
  // topSpeed is stored in whole mph and is shifted to 4.12 before finalDriveOf divides by it.
  topSpeed = int32_t(uint32_t(info.topSpeed) << 12);
  finalDrive = finalDriveOf(maxRpm, wheelRadius, topSpeed, gearCount);

  frontWeight = frontWeightOf(info.frontAxleY, info.rearAxleY, cg[1]);
  invMass = mass == 0 ? 0 : inverse12(mass);

  // Inertia of a solid box of the body's size; bikes get twice as much.
  const int64_t k = ratio12(mass, 0x6000);
  const int64_t w2 = square12(2 * int64_t(halfExt[0]));
  const int64_t l2 = square12(2 * int64_t(halfExt[1]));
  const int64_t h2 = square12(2 * int64_t(halfExt[2]));
  // Shifting each term by isBike doubles the inertia of a bike.
  const int64_t inertia[3] = {shl64((k * (l2 + h2)) >> 12, isBike), shl64((k * (h2 + w2)) >> 12, isBike),
                              shl64((k * (l2 + w2)) >> 12, isBike)};
  for (int i = 0; i < 3; ++i) {
    invInertia[i] = inverse12(inertia[i]);
    // An inverse inertia above 8192 is replaced by 8151, which bounds how fast a light or small
    // body can be spun.
    if (invInertia[i] > 8192) invInertia[i] = 8151;
  }

  // A chain of equal spheres from the front of the box to its back.
  const int32_t r = std::max(halfExt[0], 2048);
  sphereRadius = r;
  // ((A / B) + 4096) >> 12 is the whole part of a 4.12 quotient plus one. Example: halfExt[1] =
  // 8192 and r = 2048 give A / B = 18992, so n = 5. The step is then (4096 - 16384) / 4 = -3072,
  // which runs the centres from y 6144 to -6144.
  const int64_t n = ((int64_t(halfExt[1]) * 8192 - int64_t(r) * 1433) / ((int64_t(r) * 6759) >> 12) + 4096) >> 12;
  sphereCount = int32_t(std::clamp<int64_t>(n, 2, kMaxSpheres));
  sphereFirst[0] = boxCentre[0];
  sphereFirst[1] = halfExt[1] - r + boxCentre[1];
  sphereFirst[2] = r;
  sphereStep[0] = sphereStep[2] = 0;
  // The divisor is never zero, because sphereCount is clamped to at least 2.
  sphereStep[1] = (2 * r - 2 * halfExt[1]) / (sphereCount - 1);

  placeUpright(at, headingAngle);
  // With physics off, worldCG derives the centre of gravity from the pose instead of from cgPos.
  gear = 1;
  physics = 0;
  grounded = 0;
}

int Vehicle::heading() const {
  const float forwardX = orient[3], forwardY = orient[4];
  // The atan2 result in radians is scaled to the 16-bit angle range and clamped. It is then
  // negated so that a clockwise turn from +y is positive.
  const int h = int(std::atan2(-forwardX, forwardY) * 10430.0);
  return -std::clamp(h, -32768, 32767);
}

int Vehicle::speed() const {
  // The squares are summed in 64 bits so that 20.12 velocities cannot overflow. A zero sum skips
  // the square root.
  const int64_t sum = int64_t(vel[0]) * vel[0] + int64_t(vel[1]) * vel[1] + int64_t(vel[2]) * vel[2];
  return sum == 0 ? 0 : int(std::sqrt(double(sum)));
}

int Vehicle::boundRadius() const {
  // The result is the half diagonal of the box: the radius of a sphere about the box centre that
  // holds every corner.
  const int64_t sum =
      int64_t(halfExt[0]) * halfExt[0] + int64_t(halfExt[1]) * halfExt[1] + int64_t(halfExt[2]) * halfExt[2];
  return int(std::sqrt(double(sum)));
}

void Vehicle::rotateToWorld(const int32_t* v, int32_t* out) const {
  // The orient rows are used as axes: out = right × v0 + forward × v1 + up × v2.
  for (int i = 0; i < 3; ++i) out[i] = mul12(orient[i], v[0]) + mul12(orient[3 + i], v[1]) + mul12(orient[6 + i], v[2]);
}

void Vehicle::localToWorld(const int* p, int* out) const {
  int32_t d[3];
  rotateToWorld(p, d);
  for (int i = 0; i < 3; ++i) out[i] = pos[i] + d[i];
}

void Vehicle::worldCG(int* out) const {
  if (physics) {
    std::copy(cgPos, cgPos + 3, out);
  } else {
    localToWorld(cg, out);
  }
}

// Adds to vel the rotational term that crossTerms12 builds from angVel and the offset of p from
// the world centre of gravity.
void Vehicle::velocityAt(const int* p, int* out) const {
  int32_t c[3], r[3], spin[3];
  worldCG(c);
  for (int i = 0; i < 3; ++i) r[i] = p[i] - c[i];
  fixedpoint::crossTerms12(angVel, r, spin);
  for (int i = 0; i < 3; ++i) out[i] = vel[i] + spin[i];
}

void Vehicle::collisionCentre(int* out) const { localToWorld(boxCentre, out); }

// Gives the seat's position in body space, not world space.
void Vehicle::seatOffset(int seat, int* out) const { std::copy(seatPos[seat], seatPos[seat] + 3, out); }

int Vehicle::spheres(std::array<Point, kMaxSpheres>& centres) const {
  Point c;
  int32_t step[3];
  localToWorld(sphereFirst, c.data());
  // The step is rotated into world space once and added after each centre. The clamp keeps the
  // writes inside the array.
  rotateToWorld(sphereStep, step);
  const int count = std::clamp(sphereCount, 0, int32_t(kMaxSpheres));
  for (int i = 0; i < count; ++i) {
    centres[size_t(i)] = c;
    for (int k = 0; k < 3; ++k) c[size_t(k)] += step[k];
  }
  return count;
}

void Vehicle::bboxVerts(std::array<Point, 8>& corners) const {
  static constexpr int kSigns[8][3] = {{+1, +1, +1}, {-1, +1, +1}, {-1, -1, +1}, {+1, -1, +1},
                                       {-1, -1, -1}, {+1, -1, -1}, {+1, +1, -1}, {-1, +1, -1}};
  int32_t centre[3], axes[3][3];
  collisionCentre(centre);
  for (int a = 0; a < 3; ++a)
    for (int i = 0; i < 3; ++i) axes[a][i] = mul12(orient[3 * a + i], halfExt[a]);
  for (int v = 0; v < 8; ++v)
    for (int i = 0; i < 3; ++i)
      corners[size_t(v)][size_t(i)] =
          centre[i] + kSigns[v][0] * axes[0][i] + kSigns[v][1] * axes[1][i] + kSigns[v][2] * axes[2][i];
}

void Vehicle::restorePanels() {
  for (Door& d : doors) d = Door{};
  hatch = Door{};
  for (Panel& p : debris) {
    p = Panel{};
    // w = 4096 is the identity rotation that an attached panel keeps.
    p.quat[3] = 4096;
  }
  std::fill(std::begin(detachStrength), std::end(detachStrength), 0);
  flapping = 0;
  std::fill(std::begin(flapPrevVel), std::end(flapPrevVel), 0);
  hatchAtRear = 0;
  openDoors = 0;
}
