// The player's enter and exit task: the walk to a door (around the vehicle
// when the door lies on its far side), the door, pulling the occupant out,
// the slide onto the seat, and on the way out the stop, the slide to the
// door and the step onto the ground. While the body is animated against a
// vehicle it is placed in the vehicle's own coordinates every tick, so it
// follows a vehicle that moves.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "game/game.h"
#include "plugins/plugins.h"

namespace {

constexpr int64_t kReachSquared = 1'677'721'599;  // just under 10 units, squared
constexpr int64_t kMaxExitSpeed = 164'636;        // about 40.2 units/s
constexpr int64_t kStopSpeed = 14'633;            // about 3.57 units/s
constexpr int32_t kClearance = 6144;              // 1.5 units kept off the box on a walk around
constexpr int64_t kWaypointReached = 3072;        // 0.75 units
constexpr int64_t kDoorReached = 8192;            // 2 units
constexpr int32_t kDoorTestHeight = 5160;         // 1.26 units above the vehicle's origin
constexpr int32_t kDoorTestRadius = 5120;         // 1.25 units
constexpr float kMaxDoorDrop = 1.0f;              // units between the vehicle and the ground at the door
constexpr float kMinGroundUp = 2894.0f;           // the ground normal's up component × 4096 (about 45 degrees)
constexpr int32_t kSeatDrop = -3276;              // height change of the slide onto a seat
constexpr int32_t kBikeSeatRise = 4096;
constexpr int32_t kCarSeatDrop = -10240;
constexpr int32_t kExitStepBack = 2048;
constexpr int16_t kQuarterTurn = 16384;
// Animation ids are numbered per model in blocks of this size: model × 275 + the pair's first
// animation.
constexpr int kAnimationsPerModel = 275;
constexpr uint32_t kEventEntered = 4;
constexpr uint32_t kEventLeft = 5;
// Models whose siren finishEnter leaves running; every other model has it switched off when
// entered.
constexpr std::array<int, 8> kEmergencyModels{3, 4, 6, 7, 8, 18, 34, 37};

// One-shot pairs (relative to the body's model).
constexpr int kOpenEvenDoor = 6;
constexpr int kOpenOddDoor = 8;
constexpr int kGetOnSeat = 12;
constexpr int kGetOutOfCar = 14;
constexpr int kDieInVehicle = 24;
constexpr int kGetOffBike = 84;
constexpr int kGetOnBike = 90;
constexpr int kSlideToDriver = 146;

// During TaskGetOut, headingOffset holds these markers for the first two ticks (open the door,
// then set up the slide). It is set to 0 before the animation itself runs.
constexpr int16_t kFirstGetOutTick = -1;
constexpr int16_t kSecondGetOutTick = -2;

using Point = std::array<int32_t, 3>;

// The integer part of |vel| over x and y, fixed units per second.
int64_t horizontalSpeed(const Vehicle& vehicle) {
  const double vx = vehicle.vel[0], vy = vehicle.vel[1];
  return static_cast<int64_t>(std::sqrt(vx * vx + vy * vy));
}

// Ignores height and truncates, so waypoint and door reach tests are made in the ground plane.
int64_t horizontalDistance(const int32_t* a, const int32_t* b) {
  const double dx = static_cast<double>(int64_t{a[0]} - b[0]);
  const double dy = static_cast<double>(int64_t{a[1]} - b[1]);
  return static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
}

int64_t squared3(const int32_t* a, const int32_t* b) {
  int64_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t d = int64_t{a[i]} - b[i];
    sum += d * d;
  }
  return sum;
}

Point worldPoint(const Vehicle& vehicle, const Point& local) {
  Point out{};
  vehicle.localToWorld(local.data(), out.data());
  return out;
}

Point doorPoint(const Vehicle& vehicle, int door) {
  Point out{};
  vehicle.doorSpawnPoint(door, out.data());
  return out;
}

Point seatPoint(const Vehicle& vehicle, int seat) {
  Point out{};
  vehicle.seatOffset(seat, out.data());
  return out;
}

// (p - vehicle position) projected on one orientation row, each term
// shifted on its own.
int32_t projectOnRow(const Vehicle& vehicle, const int32_t* p, int row) {
  int64_t sum = 0;
  // Orientation rows are Q12 (4096 is 1): a point 8192 along a row of (4096, 0, 0) projects to
  // 8192. Row 0 serves as the lateral axis and row 1 as the forward axis.
  for (int i = 0; i < 3; ++i) sum += ((int64_t{p[i]} - vehicle.pos[i]) * vehicle.orient[row * 3 + i]) >> 12;
  return static_cast<int32_t>(sum);
}

// The body stands on the positive lateral side (where the odd doors are).
bool onPositiveSide(const Vehicle& vehicle, const int32_t* body) {
  int64_t dot = 0;
  // Only the sign matters, so the product is left unshifted; a body exactly on the axis counts as
  // the negative side.
  for (int i = 0; i < 3; ++i) dot += (int64_t{body[i]} - vehicle.pos[i]) * vehicle.orient[i];
  return dot > 0;
}

bool isOneOf(int model, std::span<const int> models) {
  return std::find(models.begin(), models.end(), model) != models.end();
}

// Occupant slots hold -1 when empty and -2 for the player, so only non-negative values name a ped.
bool isPedUid(int32_t slot) { return slot >= 0; }

// A planned walk to a door: the vehicle-space waypoints before the door.
struct Walk {
  std::array<Point, 3> waypoints{};
  // Number of waypoints in use, 0 to 3; zero means walking straight to the door.
  int32_t count = 0;
};

Walk planWalk(const Vehicle& vehicle, const int32_t* body, int door) {
  Walk walk;
  const int lateralSide = (door & 1) ? 1 : -1;
  const int32_t lateral = projectOnRow(vehicle, body, 0);
  const bool onDoorSide = (door & 1) ? lateral >= 0 : lateral < 0;
  // Odd doors lie on the positive lateral side. A body already on the door's side, or any bike,
  // needs no detour.
  if (vehicle.isBike || onDoorSide) return walk;

  // The box is grown by kClearance on each side. Worked: halfExt[1] 8192 gives hl 14336; a body at
  // forward 0 with the door at y 4096 gives front 14336 + 10240 = 24576 and back 14336 + 18432 =
  // 32768, so the walk goes round the front end.
  const int32_t hw = vehicle.halfExt[0] + kClearance;
  const int32_t hl = vehicle.halfExt[1] + kClearance;
  const int32_t forward = projectOnRow(vehicle, body, 1);
  const int32_t doorY = doorPoint(vehicle, door)[1];
  const int64_t front = std::abs(int64_t{forward} - hl) + std::abs(int64_t{doorY} - hl);
  const int64_t back = std::abs(int64_t{forward} + hl) + std::abs(int64_t{doorY} + hl);
  const int32_t end = front <= back ? hl : -hl;
  const int32_t doorX = lateralSide * hw;
  // A body already past the front or back only steps across to the door side and walks along it.
  // Otherwise it goes to its own side's corner at the chosen end, across that end, then along to
  // the door's level.
  if (std::abs(forward) >= hl) {
    walk.waypoints[0] = {doorX, forward, 0};
    walk.waypoints[1] = {doorX, doorY, 0};
    walk.count = 2;
  } else {
    walk.waypoints[0] = {-doorX, end, 0};
    walk.waypoints[1] = {doorX, end, 0};
    walk.waypoints[2] = {doorX, doorY, 0};
    walk.count = 3;
  }
  return walk;
}

// Horizontal length of the polyline from the body through each world waypoint to the door, used to
// compare candidate passenger doors.
double walkLength(const Vehicle& vehicle, const int32_t* body, const Walk& walk, int door) {
  double length = 0.0;
  Point from{body[0], body[1], body[2]};
  auto step = [&](const Point& to) {
    const double dx = static_cast<double>(int64_t{to[0]} - from[0]);
    const double dy = static_cast<double>(int64_t{to[1]} - from[1]);
    length += std::sqrt(dx * dx + dy * dy);
    from = to;
  };
  for (int32_t i = 0; i < walk.count; ++i) step(worldPoint(vehicle, walk.waypoints[static_cast<size_t>(i)]));
  step(worldPoint(vehicle, doorPoint(vehicle, door)));
  return length;
}

}  // namespace

// ---------------------------------------------------------------------------
// Starting.

void Game::enterOrExit() {
  // Nothing starts while dead, reacting, busted or held, or while another task runs.
  if (player.dead || player.reaction >= 0 || arrest.busted || arrest.held) return;
  if (task.state != PlayerTask::TaskNone) return;
  if (playerVehicle < 0) {
    startEnter(-1);
  } else {
    startExit();
  }
}

void Game::startExit() {
  if (playerVehicle < 0 || playerVehicle >= static_cast<int>(vehicles.size())) return;
  const int64_t speed = horizontalSpeed(vehicles[static_cast<size_t>(playerVehicle)]);
  // Worked: at 50,000 the player first waits in TaskStopVehicle until the speed falls to 14,633 or
  // less. At 10,000 the get-out starts at once, and above 164,636 the press is ignored.
  if (speed > kMaxExitSpeed) return;
  task = PlayerTask{};
  task.vehicle = playerVehicle;
  task.seat = playerSeat;
  if (speed > kStopSpeed) {
    task.state = PlayerTask::TaskStopVehicle;
  } else {
    task.state = PlayerTask::TaskGetOut;
    task.headingOffset = kFirstGetOutTick;
  }
}

void Game::startEnter(int vehicleIndex) {
  // Any negative vehicleIndex searches every vehicle; a valid index restricts the search to that
  // one vehicle, which must still be within reach.
  if (player.dead || arrest.busted || arrest.held || vehicles.empty()) return;
  if (vehicleIndex >= static_cast<int>(vehicles.size())) return;

  // A remote player at the wheel cannot be pulled out: his vehicle only
  // offers a free passenger seat.
  auto remoteDriver = [&](const Vehicle& v) {
    if (!isPedUid(v.occupants[0])) return false;
    const Pedestrians::Ped* ped = peds.find(static_cast<uint32_t>(v.occupants[0]));
    return ped && ped->puppet && !ped->remote;
  };
  // Only seats 1 to 3 that exist on the vehicle are counted; seat 0 is never offered.
  auto freePassengerSeat = [](const Vehicle& v) {
    for (int s = 1; s <= std::min(3, v.seatCount - 1); ++s) {
      if (v.occupants[s] == -1) return true;
    }
    return false;
  };

  int chosen = -1;
  int64_t best = kReachSquared;
  const int first = vehicleIndex >= 0 ? vehicleIndex : 0;
  const int last = vehicleIndex >= 0 ? vehicleIndex : static_cast<int>(vehicles.size()) - 1;
  for (int i = first; i <= last; ++i) {
    const Vehicle& v = vehicles[static_cast<size_t>(i)];
    if (v.dead) continue;
    // Such a vehicle is skipped unless it has an empty passenger seat.
    if (remoteDriver(v) && (v.seatCount < 2 || !freePassengerSeat(v))) continue;
    const int64_t dx = int64_t{v.pos[0]} - player.pos[0];
    const int64_t dy = int64_t{v.pos[1]} - player.pos[1];
    const int64_t d = dx * dx + dy * dy;
    // The first candidate may sit exactly at kReachSquared, but later ones must be strictly
    // nearer, so equal distances go to the lowest index.
    if (d <= best && (chosen < 0 || d < best)) {
      best = d;
      chosen = i;
    }
  }
  if (chosen < 0) return;

  task = PlayerTask{};
  task.vehicle = chosen;
  task.state = PlayerTask::TaskWalkToDoor;
  Vehicle& vehicle = vehicles[static_cast<size_t>(chosen)];

  if (remoteDriver(vehicle)) {
    // The passenger route: the nearest clear free passenger door by the
    // length of the walk.
    if (vehicle.seatCount < 2) {
      task = PlayerTask{};
      task.vehicle = -1;
      return;
    }
    double shortest = std::numeric_limits<double>::infinity();
    int found = -1;
    Walk route;
    // Each empty seat with a clear door is costed by its walk; on equal lengths the lower seat
    // stays chosen, and door and seat share the number.
    for (int s = 1; s <= 3 && s < vehicle.seatCount; ++s) {
      if (vehicle.occupants[s] != -1 || !doorClear(vehicle, s)) continue;
      const Walk walk = planWalk(vehicle, player.pos, s);
      const double length = walkLength(vehicle, player.pos, walk, s);
      if (found < 0 || length < shortest) {
        shortest = length;
        found = s;
        route = walk;
      }
    }
    if (found < 0) {
      task = PlayerTask{};
      task.vehicle = -1;
      return;
    }
    // All three slots are copied, unused ones included; waypointCount limits what carDoorTarget
    // reads.
    for (size_t i = 0; i < route.waypoints.size(); ++i) {
      std::copy(route.waypoints[i].begin(), route.waypoints[i].end(), task.waypoints[i]);
    }
    task.waypointCount = route.count;
    task.door = task.seat = found;
    return;
  }

  const int64_t d0 = squared3(worldPoint(vehicle, doorPoint(vehicle, 0)).data(), player.pos);
  const int64_t d1 = squared3(worldPoint(vehicle, doorPoint(vehicle, 1)).data(), player.pos);
  // Bikes and one-seat vehicles take the nearer of doors 0 and 1.
  if (vehicle.isBike || vehicle.seatCount < 2) {
    task.door = d1 < d0 ? 1 : 0;
    return;
  }
  // The passenger way needs the player not already in seat 0 (-2), seat 1 empty and door 1 clear.
  const bool passengerWay = vehicle.occupants[0] != -2 && vehicle.occupants[1] == -1 && doorClear(vehicle, 1);
  const bool driverDoor = doorClear(vehicle, 0);
  // Door 0 wins when it is clear and at least as near, or clear but farther with no passenger way.
  // For example, a nearer door 1 with seat 1 taken still sends the player to door 0.
  if ((d0 <= d1 && driverDoor) || (d1 < d0 && driverDoor && !passengerWay)) {
    task.door = 0;
    task.seat = 0;
    return;
  }
  if (passengerWay) {
    task.door = 1;
    task.seat = 1;
    // Enters by the passenger door, then slides across once seated.
    task.slideToDriver = 1;
    return;
  }

  // No usable door: the driver is pulled out and the player seated at once.
  if (isPedUid(vehicle.occupants[0])) jackCrime(vehicle);
  // finishEnter runs only if the driver actually left; the task is cleared either way.
  if (peds.exitOccupant(*this, vehicle, 0, true)) finishEnter(vehicle);
  task = PlayerTask{};
  task.vehicle = -1;
}

// ---------------------------------------------------------------------------
// Doors and targets.

void Game::carDoorTarget(int32_t* out) {
  // With no valid vehicle the target is the player's own position, so the walk goes nowhere.
  if (task.vehicle < 0 || task.vehicle >= static_cast<int>(vehicles.size())) {
    std::copy(player.pos, player.pos + 3, out);
    return;
  }
  const Vehicle& vehicle = vehicles[static_cast<size_t>(task.vehicle)];
  // Advances waypointIndex past every waypoint already within 0.75 units, so calling this is what
  // moves the walk along. The cap of 3 matches the waypoint array.
  while (task.waypointIndex < task.waypointCount && task.waypointIndex < 3) {
    const int32_t* local = task.waypoints[task.waypointIndex];
    const Point waypoint = worldPoint(vehicle, {local[0], local[1], local[2]});
    if (horizontalDistance(waypoint.data(), player.pos) > kWaypointReached) {
      std::copy(waypoint.begin(), waypoint.end(), out);
      return;
    }
    ++task.waypointIndex;
  }
  const Point door = worldPoint(vehicle, doorPoint(vehicle, task.door));
  std::copy(door.begin(), door.end(), out);
}

bool Game::doorClear(const Vehicle& vehicle, int seat) {
  // The seat number also picks the door, and only seats 0 to 3 are tested.
  if (seat < 0 || seat >= vehicle.seatCount || seat > 3) return false;
  Point local = seatPoint(vehicle, seat);
  // The test sphere sits over the seat at door-test height and must touch no nearby collision box
  // and no other vehicle's box.
  local[2] = kDoorTestHeight;
  const Point test = worldPoint(vehicle, local);
  const Collision::V3 centre{test[0], test[1], test[2]};
  Collision::V3 closest{}, normal{};
  int32_t depth = 0;

  Collision::Candidates near;
  collision.candidates(centre, kDoorTestRadius, false, near, false);
  for (const Collision::Box* box : near.boxes) {
    if (Collision::sphereVBox(centre, kDoorTestRadius, *box, closest, normal, depth)) return false;
  }
  for (const Vehicle& other : vehicles) {
    if (&other == &vehicle) continue;
    if (Collision::sphereVBox(centre, kDoorTestRadius, Game::vehicleBox(other), closest, normal, depth)) return false;
  }

  const Point door = worldPoint(vehicle, doorPoint(vehicle, seat));
  // The ground probe starts at the vehicle's height. A vehicle at 2.0 units over ground at 0.8
  // drops 1.2, more than kMaxDoorDrop, so that door is not clear.
  const Collision::GroundHit ground = collision.ground(static_cast<float>(door[0]) / 4096.0f,
                                                      static_cast<float>(door[1]) / 4096.0f,
                                                      static_cast<float>(vehicle.pos[2]) / 4096.0f);
  if (static_cast<float>(vehicle.pos[2]) / 4096.0f - ground.height > kMaxDoorDrop) return false;
  return ground.nz * 4096.0f > kMinGroundUp;
}

// ---------------------------------------------------------------------------
// One tick.

namespace {

// The body animated against the task's vehicle.
struct TaskBody {
  // A short-lived view built in each tickTask call; its references must not outlive that call.
  Game& game;
  Vehicle& vehicle;
  PlayerTask& task;

  // Position from localPos, heading from the vehicle, no velocity.
  void place() {
    // Zeroing the velocity keeps the body from drifting off its vehicle-relative spot between
    // placements.
    vehicle.localToWorld(task.localPos, game.player.pos);
    game.player.setHeading(static_cast<int16_t>(vehicle.heading() + task.headingOffset));
    for (int32_t& v : game.player.vel) v = 0;
  }

  // The per-tick step of a slide from `from` to `to` over the first
  // animation of a one-shot pair; `drop`, when set, replaces the height
  // change by a fixed total.
  void slide(const int32_t* from, const Point& to, int firstAnimation, const int32_t* drop = nullptr) {
    const int id = static_cast<int>(game.player.model) * kAnimationsPerModel + firstAnimation;
    const int32_t frames = game.pedSprites.numFrames(id);
    // fps is the sprite rate over 256, and factor is 4096 over the animation's length in ticks at
    // 30 per second. Worked: 10 frames at rate 5120 give fps 20, 300 / 20 = 15 ticks and factor
    // 273, so a change of 4096 moves 273 a tick, 4095 in total. A zero fps or a sub-tick animation
    // leaves factor 0 and no slide.
    const int32_t fps = static_cast<int32_t>((static_cast<uint32_t>(game.pedSprites.rate(id)) * 16u) >> 12);
    int32_t factor = 0;
    if (fps != 0 && frames * 30 >= fps) factor = 4096 / ((frames * 30) / fps);
    for (int i = 0; i < 3; ++i) {
      const int32_t change = (i == 2 && drop) ? *drop : static_cast<int16_t>(to[static_cast<size_t>(i)] - from[i]);
      task.slideStep[i] = static_cast<int16_t>((int64_t{change} * factor) >> 12);
    }
  }

  void stepSlide() {
    // localPos is in vehicle space, so place must follow for the body to move in the world.
    for (int i = 0; i < 3; ++i) task.localPos[i] += task.slideStep[i];
  }

  bool positiveSide() const { return onPositiveSide(vehicle, game.player.pos); }
};

}  // namespace

bool Game::tickTask(bool moveInput, int16_t moveHeading) {
  // Returns true on ticks where the task placed or animated the body itself. It returns false when
  // there is no task, when the task was abandoned or has finished, and while the walk to the door
  // is still under way.
  if (task.state == PlayerTask::TaskNone) return false;
  // A vanished or wrecked vehicle, or a dead player, abandons the task outright.
  if (task.vehicle < 0 || task.vehicle >= static_cast<int>(vehicles.size()) ||
      vehicles[static_cast<size_t>(task.vehicle)].dead || player.dead) {
    player.atVehicle = 0;
    task = PlayerTask{};
    task.vehicle = -1;
    return false;
  }
  // States after TaskGetOut in the enum are returned from untouched.
  if (task.state > PlayerTask::TaskGetOut) return false;

  Vehicle& vehicle = vehicles[static_cast<size_t>(task.vehicle)];
  TaskBody body{*this, vehicle, task};
  const bool car = !vehicle.isBike;

  switch (task.state) {
    case PlayerTask::TaskWalkToDoor: {
      if (moveInput) {
        // Move input pointing away from where the player faces cancels the walk, leaving
        // task.vehicle set. Worked: moveHeading 32768 gives (0, -4096), whose dot with a facing of
        // (0, 4096) is negative.
        const double a = moveHeading * 2.0 * std::numbers::pi / 65536.0;
        const int64_t ix = static_cast<int64_t>(4096.0 * std::sin(a));
        const int64_t iy = static_cast<int64_t>(4096.0 * std::cos(a));
        if (ix * player.facing[0] + iy * player.facing[1] < 0) {
          task.state = PlayerTask::TaskNone;
          return false;
        }
      }
      int32_t target[3];
      // Called for its advance of waypointIndex; the target itself is not used here.
      carDoorTarget(target);
      if (task.waypointIndex < task.waypointCount) return false;
      const Point doorLocal = doorPoint(vehicle, task.door);
      if (horizontalDistance(worldPoint(vehicle, doorLocal).data(), player.pos) > kDoorReached) return false;
      player.atVehicle = 1;
      std::copy(doorLocal.begin(), doorLocal.end(), task.localPos);
      // Bikes skip the door: the seat is raised by kBikeSeatRise and the get-on slide begins
      // straight away.
      if (!car) {
        task.headingOffset = 0;
        Point seat = seatPoint(vehicle, task.seat);
        seat[2] += kBikeSeatRise;
        body.slide(task.localPos, seat, kGetOnBike);
        player.playOneShot(kGetOnBike, kGetOnBike + 1, body.positiveSide(), false);
        task.state = PlayerTask::TaskGetIn;
        body.place();
        return true;
      }
      const bool odd = (task.seat & 1) != 0;
      // The body turns a quarter turn to face the vehicle's side, with the sign set by the seat's
      // side.
      task.headingOffset = odd ? -kQuarterTurn : kQuarterTurn;
      const int s = task.seat;
      // Only a door that exists, is still attached and is not already open (its bit in openDoors)
      // is opened.
      if (s >= 0 && s <= 3 && vehicle.hasDoor[s] >= 1 && !vehicle.debris[s].detached &&
          !(vehicle.openDoors & (1u << s))) {
        vehicle.openDoor(s);
      }
      const int pair = odd ? kOpenOddDoor : kOpenEvenDoor;
      player.playOneShot(pair, pair + 1, odd, false);
      task.state = PlayerTask::TaskOpenDoor;
      body.place();
      return true;
    }

    case PlayerTask::TaskOpenDoor: {
      body.place();
      // Waits for the door animation. The jacked flag files the crime only once, even when
      // exitOccupant fails and is retried on later ticks.
      if (!player.stepOneShot(&pedSprites)) return true;
      if (task.seat >= 0 && task.seat <= 3 && isPedUid(vehicle.occupants[task.seat]) && !task.jacked) {
        task.jacked = 1;
        jackCrime(vehicle);
      }
      if (!peds.exitOccupant(*this, vehicle, task.seat, true)) return true;
      task.headingOffset = 0;
      // The seat slide uses a fixed height change instead of the seat's own height.
      const int32_t drop = kSeatDrop;
      body.slide(task.localPos, seatPoint(vehicle, task.seat), kGetOnSeat, &drop);
      player.playOneShot(kGetOnSeat, kGetOnSeat + 1, body.positiveSide(), false);
      task.state = PlayerTask::TaskGetIn;
      body.place();
      return true;
    }

    case PlayerTask::TaskGetIn: {
      if (!player.stepOneShot(&pedSprites)) {
        body.stepSlide();
        body.place();
        return true;
      }
      body.place();
      // For the slide to seat 0 the state stays TaskGetIn, so the next finished animation, with
      // slideToDriver now 0, reaches finishEnter.
      if (!task.slideToDriver) {
        finishEnter(vehicle);
        task.state = PlayerTask::TaskNone;
        return true;
      }
      if (isPedUid(vehicle.occupants[0]) && !task.jacked) {
        task.jacked = 1;
        jackCrime(vehicle);
      }
      if (!peds.exitOccupant(*this, vehicle, 0, true)) return true;
      vehicle.closeDoor(task.seat);
      task.slideToDriver = 0;
      task.seat = 0;
      const int32_t drop = kSeatDrop;
      body.slide(task.localPos, seatPoint(vehicle, 0), kSlideToDriver, &drop);
      player.playOneShot(kSlideToDriver, kSlideToDriver + 1, body.positiveSide(), false);
      return true;
    }

    case PlayerTask::TaskStopVehicle:
      // Checked each tick until the vehicle has slowed enough; no control is applied here.
      if (horizontalSpeed(vehicle) <= kStopSpeed) {
        task.state = PlayerTask::TaskGetOut;
        task.headingOffset = kFirstGetOutTick;
      }
      return true;

    case PlayerTask::TaskGetOut:
      if (task.headingOffset == kFirstGetOutTick) {
        if (car) vehicle.openDoor(task.seat);
        task.headingOffset = kSecondGetOutTick;
        return true;
      }
      if (task.headingOffset == kSecondGetOutTick) {
        // On the second tick the slide is set up from the seat (2.5 units lower in a car, 1 higher
        // on a bike) to a point 0.5 units back from the door. The seat is freed at once.
        const Point seat = seatPoint(vehicle, task.seat);
        std::copy(seat.begin(), seat.end(), task.localPos);
        task.localPos[2] += car ? kCarSeatDrop : kBikeSeatRise;
        task.headingOffset = 0;
        Point exit = doorPoint(vehicle, task.seat);
        exit[1] -= kExitStepBack;
        std::copy(exit.begin(), exit.end(), task.exitPoint);
        const int pair = car ? kGetOutOfCar : kGetOffBike;
        body.slide(task.localPos, exit, pair);
        player.playOneShot(pair, pair + 1, (task.seat & 1) != 0, false);
        player.atVehicle = 1;
        player.seated = 0;
        if (task.seat >= 0 && task.seat <= 3) vehicle.occupants[task.seat] = -1;
        body.place();
        return true;
      }
      if (!player.stepOneShot(&pedSprites)) {
        body.stepSlide();
        body.place();
        return true;
      }
      body.place();
      if (car) vehicle.closeDoor(task.seat);
      // Only leaving seat 0 switches the engine off.
      if (playerSeat == 0) vehicle.engineOn = 0;
      // The exit point is converted with the vehicle's current placement, so the player lands by
      // the door even if the vehicle moved.
      vehicle.localToWorld(task.exitPoint, player.pos);
      player.atVehicle = 0;
      player.placeOnGround(&collision);
      Plugins_EmitEvent(kEventLeft, vehicle.id, vehicle.model, 0);
      playerVehicle = -1;
      footCamFromCarView();
      task.state = PlayerTask::TaskNone;
      return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Seated, out and dead.

void Game::finishEnter(Vehicle& vehicle) {
  if (!isOneOf(vehicle.model, kEmergencyModels)) vehicle.sirenOn = 0;
  if (vehicle.isBike) {
    vehicle.riderAboard = 1;
  } else {
    vehicle.closeDoor(task.seat);
  }
  // -2 marks the player in the occupant slot. playerVehicle is derived from the address, so
  // vehicle must be an element of vehicles.
  if (task.seat >= 0 && task.seat <= 3) vehicle.occupants[task.seat] = -2;
  playerSeat = task.seat;
  // With lockKind 0 the engine always starts; otherwise it runs only when the vehicle is not
  // locked.
  vehicle.engineOn = vehicle.lockKind == 0 ? 1 : !vehicle.locked;
  vehicle.playerUsed = 1;
  player.atVehicle = 0;
  player.seated = 1;
  playerVehicle = static_cast<int32_t>(&vehicle - vehicles.data());
  Plugins_EmitEvent(kEventEntered, vehicle.id, vehicle.model, 0);
  // The car camera takes over the foot camera's position, angles and obstruction count.
  carCam.inherit(pedCam.pos, static_cast<uint16_t>(pedCam.yaw), static_cast<uint16_t>(pedCam.pitch),
                 pedCam.obstruction.blockedTicks);
}

void Game::killInVehicle(Vehicle& vehicle) {
  DeathView& view = deathState.view;
  unsigned obstruction = 0;
  // The death view is taken from the car view before the player is moved out.
  leaveCarView(view.pos, view.yaw, view.pitch, obstruction);

  // The body goes to door 0's point whatever seat it occupied, and every player slot (-2) is
  // emptied.
  const Point door = worldPoint(vehicle, doorPoint(vehicle, 0));
  std::copy(door.begin(), door.end(), player.pos);
  for (int32_t& slot : vehicle.occupants) {
    if (slot == -2) slot = -1;
  }
  player.dead = 1;
  player.atVehicle = 0;
  player.seated = 0;
  player.health = 0;
  for (int32_t& v : player.vel) v = 0;
  player.placeOnGround(&collision);
  player.playOneShot(kDieInVehicle, kDieInVehicle + 1, false, false);

  Plugins_EmitEvent(kEventLeft, vehicle.id, vehicle.model, 0);
  task = PlayerTask{};
  task.vehicle = -1;
  playerVehicle = -1;
  enterExitPressed = false;
  view.ticks = 0;
  view.started = 0;
  radio.update(*this);
}
