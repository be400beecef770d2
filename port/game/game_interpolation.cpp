// Render interpolation: the tick records where things were at its start,
// and every frame blends vehicles, the player, pedestrians and the view
// camera between that record and the present, draws, and puts the
// simulated values back. The blend lives in the objects themselves for the
// length of the frame, so no drawing routine needs to know about it.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/fixedpoint.h"
#include "game/game.h"

namespace {

// Anything that moved further than 10 units since the tick started was
// placed, not moved: it is drawn where it is.
constexpr int64_t kTeleportSquared = 1'677'721'600;

// Widens the difference to 64 bits before scaling, so endpoints far apart cannot overflow int32,
// and rounds to the nearest step; alpha 0 gives from and 1 gives to. For example, from 100, to 200
// and alpha 0.25 gives 100 + lround(25.0) = 125.
int32_t blendFixed(int32_t from, int32_t to, double alpha) {
  return static_cast<int32_t>(from + std::lround(static_cast<double>(int64_t{to} - from) * alpha));
}

// Blends each of the three fixed-point position components independently.
void blendPosition(const int32_t* from, const int32_t* to, double alpha, int32_t* out) {
  for (int i = 0; i < 3; ++i) out[i] = blendFixed(from[i], to[i], alpha);
}

// A vector of length 1e-6 or less is left as it is rather than divided by almost nothing. That
// case arises when an old and a new axis nearly cancel in the lerp.
void normaliseIfLong(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length <= 1e-6f) return;
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

// Blends an orthonormal pair of axes: A is lerped and normalised, B is
// lerped, made orthogonal to A and normalised; the cross is A × B.
void blendBasis(const float* oldA, const float* oldB, const float* newA, const float* newB, float t, float* outCross,
                float* outA, float* outB) {
  for (int i = 0; i < 3; ++i) outA[i] = oldA[i] + (newA[i] - oldA[i]) * t;
  normaliseIfLong(outA);
  for (int i = 0; i < 3; ++i) outB[i] = oldB[i] + (newB[i] - oldB[i]) * t;
  // Gram-Schmidt step: the part of the lerped B lying along A is subtracted, so B ends up
  // perpendicular to A before it is normalised.
  const float along = outA[0] * outB[0] + outA[1] * outB[1] + outA[2] * outB[2];
  for (int i = 0; i < 3; ++i) outB[i] -= along * outA[i];
  normaliseIfLong(outB);
  // With A and B unit length and perpendicular, A × B is already unit length and needs no
  // normalising of its own.
  outCross[0] = outA[1] * outB[2] - outA[2] * outB[1];
  outCross[1] = outA[2] * outB[0] - outA[0] * outB[2];
  outCross[2] = outA[0] * outB[1] - outA[1] * outB[0];
}

// Orientation components are fixed point with 4096 standing for 1.0, so a stored 2048 becomes
// 0.5f.
void toAxis(const int16_t* fixed, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(fixed[i]) / 4096.0f;
}

// Rounds to the nearest fixed step; a unit component of ±1.0 becomes ±4096, which fits int16.
void toFixedAxis(const float* axis, int16_t* out) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int16_t>(std::lroundf(4096.0f * axis[i]));
}

// A vehicle's orientation (right, forward, up columns) blended by t.
void blendOrientation(const int16_t* from, const int16_t* to, float t, int16_t* out) {
  // Only the forward (orient[3..5]) and up (orient[6..8]) columns are read. The right column is
  // rebuilt as forward × up, so the blended result stays a right-handed orthonormal basis.
  float oldForward[3], oldUp[3], newForward[3], newUp[3];
  toAxis(from + 3, oldForward);
  toAxis(from + 6, oldUp);
  toAxis(to + 3, newForward);
  toAxis(to + 6, newUp);
  float right[3], forward[3], up[3];
  blendBasis(oldForward, oldUp, newForward, newUp, t, right, forward, up);
  toFixedAxis(right, out);
  toFixedAxis(forward, out + 3);
  toFixedAxis(up, out + 6);
}

using PoseTable = std::vector<std::pair<uint32_t, Game::Pose>>;

// The pose of an id in a table, recorded anew where the id is already there.
// Ids mostly come in ascending order, so a record is mostly appended.
Game::Pose& poseFor(PoseTable& table, uint32_t id) {
  // Fast path: an empty table, or an id above the last one, is appended, which keeps the table
  // sorted. Otherwise a binary search finds the id; an existing entry is returned for overwriting,
  // and a missing one is inserted at its sorted place. Two objects with the same id share one
  // entry, and the last one copied wins.
  if (table.empty() || table.back().first < id) return table.emplace_back(id, Game::Pose{}).second;
  const auto at = std::lower_bound(table.begin(), table.end(), id,
                                   [](const PoseTable::value_type& e, uint32_t key) { return e.first < key; });
  if (at != table.end() && at->first == id) return at->second;
  return table.insert(at, {id, Game::Pose{}})->second;
}

// Binary search over the sorted table. It gives nullptr when the id has no entry, such as an
// object created after the snapshot, and such objects are then drawn unblended.
const Game::Pose* findPose(const PoseTable& table, uint32_t id) {
  const auto at = std::lower_bound(table.begin(), table.end(), id,
                                   [](const PoseTable::value_type& e, uint32_t key) { return e.first < key; });
  return at != table.end() && at->first == id ? &at->second : nullptr;
}

// Converts a float camera position to fixed point by truncating toward zero, so the two camera
// ends can be compared with kTeleportSquared in the same units as poses.
void truncatedPosition(const WorldCamera& camera, int32_t* out) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int32_t>(camera.position[i] * 4096.0f);
}

}  // namespace

// A plug-in's free camera looks where it likes: there is nothing to blend.
// The cutscene and minigame cameras win over it.
bool Game::freeCameraActive() const { return freeCamOn && !cutsceneCamera.active && !minigameCam.active; }

void Game::snapshotPoses() {
  Interpolation& in = interpolation;
  in.playerVehicle = playerVehicle;
  in.playerAlive = !player.dead;
  // Records the offset of the same camera that cameraShake reads: the car camera in a vehicle, the
  // ped camera on foot.
  const int32_t* shake = playerVehicle >= 0 ? carCam.shakeOffset : pedCam.shakeOffset;
  std::copy(shake, shake + 3, in.shakeOffset);

  // Both tables are rebuilt from empty each time, so objects gone since the previous snapshot
  // leave no stale pose.
  in.vehiclePoses.clear();
  for (const Vehicle& vehicle : vehicles) {
    Pose& pose = poseFor(in.vehiclePoses, vehicle.id);
    std::copy(vehicle.pos, vehicle.pos + 3, pose.pos);
    std::copy(vehicle.orient, vehicle.orient + 9, pose.orient);
  }
  std::copy(player.pos, player.pos + 3, in.playerPos);
  in.pedPoses.clear();
  for (const Pedestrians::Ped& ped : peds.peds) {
    Pose& pose = poseFor(in.pedPoses, ped.key);
    std::copy(ped.body.pos, ped.body.pos + 3, pose.pos);
  }

  // The camera is recorded only when no free camera is running; cameraTaken tells
  // applyInterpolation whether in.camera holds a usable starting view.
  in.cameraTaken = !freeCameraActive();
  if (in.cameraTaken) {
    // presetCamera followed by viewCamera is the same pair of steps applyInterpolation uses for
    // the present camera, so both ends of the camera blend are built alike.
    in.camera = Game::presetCamera();
    viewCamera(in.camera);
  }
  in.snapshotTaken = true;
}

void Game::applyInterpolation() {
  Interpolation& in = interpolation;
  in.applied.clear();
  in.cameraValid = false;
  // The records from the last frame are dropped first. Nothing is blended before the first
  // snapshot, and nothing when alpha is 1 or more, because then the present is the pose to draw.
  if (!in.snapshotTaken || interpolationAlpha >= 1.0f) return;
  const double alpha = interpolationAlpha;

  for (Vehicle& vehicle : vehicles) {
    const Pose* pose = findPose(in.vehiclePoses, vehicle.id);
    // Vehicles without a recorded pose, and those that moved more than 10 units since the
    // snapshot, keep their simulated pose.
    if (!pose || fixedpoint::distanceSquared(pose->pos, vehicle.pos) > kTeleportSquared)
      continue;
    // Each record keeps both the simulated values and the blended values written into the object.
    // restoreInterpolation uses the blended copy to tell whether anything changed the object
    // during the frame.
    Applied record;
    record.kind = Applied::KindVehicle;
    record.id = vehicle.id;
    std::copy(vehicle.pos, vehicle.pos + 3, record.savedPos);
    std::copy(vehicle.orient, vehicle.orient + 9, record.savedOrient);
    blendPosition(pose->pos, vehicle.pos, alpha, record.appliedPos);
    blendOrientation(pose->orient, vehicle.orient, interpolationAlpha, record.appliedOrient);
    record.orientApplied = true;
    std::copy(record.appliedPos, record.appliedPos + 3, vehicle.pos);
    std::copy(record.appliedOrient, record.appliedOrient + 9, vehicle.orient);
    in.applied.push_back(record);
  }

  // Used for the player and the peds: only positions are blended and saved, with no orientation.
  auto blendBody = [&](Player& body, const int32_t* from, uint32_t kind, uint32_t id) {
    if (fixedpoint::distanceSquared(from, body.pos) > kTeleportSquared) return;
    Applied record;
    record.kind = kind;
    record.id = id;
    std::copy(body.pos, body.pos + 3, record.savedPos);
    blendPosition(from, body.pos, alpha, record.appliedPos);
    std::copy(record.appliedPos, record.appliedPos + 3, body.pos);
    in.applied.push_back(record);
  };
  // The player always has a recorded position, so only the teleport test can skip it; id 0 is
  // unused for this kind.
  blendBody(player, in.playerPos, Applied::KindPlayer, 0);
  for (Pedestrians::Ped& ped : peds.peds) {
    const Pose* pose = findPose(in.pedPoses, ped.key);
    if (pose) blendBody(ped.body, pose->pos, Applied::KindPed, ped.key);
  }

  // Camera blending needs a snapshot camera and no free camera now; when it is skipped,
  // cameraValid stays false.
  if (!in.cameraTaken || freeCameraActive()) return;
  WorldCamera present = Game::presetCamera();
  viewCamera(present);
  int32_t from[3], to[3];
  truncatedPosition(in.camera, from);
  truncatedPosition(present, to);
  // A camera jump of more than 10 units, such as a cut, is drawn unblended.
  if (fixedpoint::distanceSquared(from, to) > kTeleportSquared) return;
  // Copying the present camera gives every field other than position and the three axes its
  // present value.
  WorldCamera blended = present;
  const float t = interpolationAlpha;
  for (int i = 0; i < 3; ++i) {
    blended.position[i] = in.camera.position[i] + (present.position[i] - in.camera.position[i]) * t;
  }
  blendBasis(in.camera.forward, in.camera.up, present.forward, present.up, t, blended.right, blended.forward,
             blended.up);
  in.camera = blended;
  // cameraValid is set only here, and cleared at the start of applyInterpolation and by
  // restoreInterpolation.
  in.cameraValid = true;
}

void Game::restoreInterpolation() {
  Interpolation& in = interpolation;
  for (const Applied& record : in.applied) {
    int* position = nullptr;
    short *right = nullptr, *forward = nullptr, *up = nullptr;
    // Records whose object no longer exists are skipped.
    if (!poseTarget(record, position, right, forward, up)) continue;
    // Whatever the frame itself moved keeps its new place.
    if (std::equal(record.appliedPos, record.appliedPos + 3, position)) {
      std::copy(record.savedPos, record.savedPos + 3, position);
    }
    // Only vehicle records carry an orientation. If any of its three columns differs from what was
    // written, the frame's own change is kept.
    if (!record.orientApplied || !right) continue;
    const bool unchanged = std::equal(record.appliedOrient, record.appliedOrient + 3, right) &&
                           std::equal(record.appliedOrient + 3, record.appliedOrient + 6, forward) &&
                           std::equal(record.appliedOrient + 6, record.appliedOrient + 9, up);
    if (!unchanged) continue;
    std::copy(record.savedOrient, record.savedOrient + 3, right);
    std::copy(record.savedOrient + 3, record.savedOrient + 6, forward);
    std::copy(record.savedOrient + 6, record.savedOrient + 9, up);
  }
  // Clearing makes a second call without a new applyInterpolation do nothing.
  in.applied.clear();
  in.cameraValid = false;
}

// Resolves a record to live pointers by id rather than by index. The player has no orientation, so
// its axis pointers stay null, which restoreInterpolation checks. It returns false when no ped or
// vehicle carries that id any more.
bool Game::poseTarget(const Applied& record, int*& position, short*& right, short*& forward, short*& up) {
  position = nullptr;
  right = forward = up = nullptr;
  switch (record.kind) {
    case Applied::KindPlayer:
      position = player.pos;
      return true;
    case Applied::KindPed:
      for (Pedestrians::Ped& ped : peds.peds) {
        if (ped.key != record.id) continue;
        position = ped.body.pos;
        return true;
      }
      return false;
    case Applied::KindVehicle:
      for (Vehicle& vehicle : vehicles) {
        if (vehicle.id != record.id) continue;
        position = vehicle.pos;
        right = vehicle.orient;
        forward = vehicle.orient + 3;
        up = vehicle.orient + 6;
        return true;
      }
      return false;
  }
  return false;
}

void Game::cameraShake(float* out) {
  // A null output is ignored. A dead player gets zero shake.
  if (!out) return;
  int32_t shake[3] = {};
  if (!player.dead) {
    const int32_t* active = playerVehicle >= 0 ? carCam.shakeOffset : pedCam.shakeOffset;
    std::copy(active, active + 3, shake);
  }
  const Interpolation& in = interpolation;
  // The shake is blended only if the snapshot saw a living player in the same vehicle state, so
  // switching between the car and ped cameras never blends across two different offsets.
  if (in.snapshotTaken && in.playerAlive && in.playerVehicle == playerVehicle && interpolationAlpha < 1.0f) {
    for (int i = 0; i < 3; ++i) shake[i] = blendFixed(in.shakeOffset[i], shake[i], interpolationAlpha);
  }
  // The result is in world units: 4096 fixed steps make 1.0.
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(shake[i]) / 4096.0f;
}
