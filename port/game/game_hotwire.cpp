// Hot-wiring a locked vehicle, and the hand-overs between the on-foot, the
// in-car and the minigame cameras: a camera that takes over starts from the
// exact position, angles and obstruction count of the one it replaces.
#include <algorithm>
#include <cstdint>

#include "audio/sound.h"
#include "game/game.h"

namespace {

// The close-up of the hot-wiring minigame: 10 units along the view.
constexpr int kHotwireCamDistance = 40960;
constexpr int kMaxHotwireCount = 15;

struct View {
  int32_t pos[3] = {};
  uint16_t yaw = 0;
  uint16_t pitch = 0;
  uint32_t obstruction = 0;
};

View minigameView(const MinigameCam& cam) {
  View view;
  std::copy(cam.position, cam.position + 3, view.pos);
  view.yaw = cam.yaw;
  view.pitch = cam.pitch;
  view.obstruction = cam.obstruction.blockedTicks;
  return view;
}

View carView(const FollowCarCam& cam) {
  View view;
  std::copy(cam.pos, cam.pos + 3, view.pos);
  view.yaw = static_cast<uint16_t>(cam.yaw);
  view.pitch = cam.pitch;
  view.obstruction = cam.obstruction.blockedTicks;
  return view;
}

View footView(const FollowPedCam& cam) {
  View view;
  std::copy(cam.pos, cam.pos + 3, view.pos);
  view.yaw = static_cast<uint16_t>(cam.yaw);
  view.pitch = static_cast<uint16_t>(cam.pitch);
  view.obstruction = cam.obstruction.blockedTicks;
  return view;
}

void give(const View& view, int* pos, unsigned short& yaw, unsigned short& pitch) {
  std::copy(view.pos, view.pos + 3, pos);
  yaw = view.yaw;
  pitch = view.pitch;
}

// The index of the vehicle with this id, or -1.
int vehicleIndexOfId(const Game& game, uint32_t id) {
  const auto found = std::find_if(game.vehicles.begin(), game.vehicles.end(),
                                  [id](const Vehicle& vehicle) { return vehicle.id == id; });
  return found == game.vehicles.end() ? -1 : static_cast<int>(found - game.vehicles.begin());
}

bool validVehicle(const Game& game, int index) {
  return index >= 0 && index < static_cast<int>(game.vehicles.size());
}

// The successful hot-wirings of a lock kind, or null for a kind outside
// the table.
uint8_t* hotwireCount(Game& game, int lockKind) {
  if (lockKind < 0 || lockKind >= static_cast<int>(std::size(game.hotwireCounts))) return nullptr;
  return &game.hotwireCounts[lockKind];
}

}  // namespace

// ---------------------------------------------------------------------------
// Camera hand-overs.

void Game::leaveFootView(int* pos, unsigned short& yaw, unsigned short& pitch) {
  if (minigameCam.active) {
    give(minigameView(minigameCam), pos, yaw, pitch);
    minigameCam.active = false;
    return;
  }
  give(footView(pedCam), pos, yaw, pitch);
}

void Game::leaveCarView(int* pos, unsigned short& yaw, unsigned short& pitch, unsigned& obstruction) {
  const View view = minigameCam.active ? minigameView(minigameCam) : carView(carCam);
  minigameCam.active = false;
  give(view, pos, yaw, pitch);
  obstruction = view.obstruction;
}

void Game::takeFootView(const int* pos, unsigned short yaw, unsigned short pitch, unsigned obstruction) {
  pedCam.reset(player.pos, player.heading());
  std::copy(pos, pos + 3, pedCam.pos);
  pedCam.yaw = static_cast<int16_t>(yaw);
  pedCam.pitch = static_cast<int16_t>(pitch);
  pedCam.obstruction.blockedTicks = obstruction;
  std::fill(std::begin(pedCam.vel), std::end(pedCam.vel), 0);
  pedCam.pitchVel = 0;
  pedCam.shakeAmp = 0;
  std::fill(std::begin(pedCam.shakeOffset), std::end(pedCam.shakeOffset), 0);
}

void Game::footCamFromCarView() {
  int pos[3];
  unsigned short yaw = 0;
  unsigned short pitch = 0;
  unsigned obstruction = 0;
  leaveCarView(pos, yaw, pitch, obstruction);
  takeFootView(pos, yaw, pitch, obstruction);
}

void Game::playerFollowPoint(int* out) const {
  if (validVehicle(*this, playerVehicle) && player.seated) {
    const Vehicle& vehicle = vehicles[static_cast<size_t>(playerVehicle)];
    int seat[3];
    vehicle.seatOffset(playerSeat, seat);
    vehicle.localToWorld(seat, out);
    return;
  }
  std::copy(player.pos, player.pos + 3, out);
}

void Game::startMinigameCam(int offset) {
  const View view = minigameCam.active ? minigameView(minigameCam)
                    : playerVehicle >= 0 ? carView(carCam)
                                         : footView(pedCam);
  CameraView look;
  look.set(view.pos, view.yaw, view.pitch, 1, 1, 5461);
  const int direction[3] = {-look.back[0], -look.back[1], -look.back[2]};
  int target[3];
  playerFollowPoint(target);
  minigameCam.start(collision, view.pos, view.yaw, view.pitch, direction, offset, target, false, view.obstruction);
}

void Game::restoreCam() {
  if (!minigameCam.active) return;
  const View view = minigameView(minigameCam);
  if (playerVehicle >= 0) {
    carCam.inherit(view.pos, view.yaw, view.pitch, view.obstruction);
  } else {
    takeFootView(view.pos, view.yaw, view.pitch, view.obstruction);
  }
  minigameCam.active = false;
}

// ---------------------------------------------------------------------------
// Hot-wiring.

// Starts the minigame when the player sits at the wheel of a locked vehicle;
// a vehicle whose lock has no minigame (or whose minigame cannot load)
// starts at once. The lock kind is the minigame's level (only kind 1 has
// one), and a practised player (no tutorial, this lock done before) plays
// against the timer unless the story asks for none.
void Game::updateHotwire() {
  if (hotWiring.active || !validVehicle(*this, playerVehicle) || playerSeat != 0) return;
  if (task.state != PlayerTask::TaskNone || player.dead) return;
  Vehicle& vehicle = vehicles[static_cast<size_t>(playerVehicle)];
  if (vehicle.lockKind == 0 || !vehicle.locked) return;

  const uint32_t id = vehicle.id;
  hotWiring.sound = minigameSound();
  hotWiring.timeOut = [this, id] {
    const int index = vehicleIndexOfId(*this, id);
    if (index >= 0) vehicles[static_cast<size_t>(index)].engineOn = 0;
  };
  const uint8_t* count = hotwireCount(*this, vehicle.lockKind);
  // A story that asks for it gets the minigame without the timer bar.
  const bool practised = !untimedHotwire && hotwireTutorial == 0 && count != nullptr && *count > 0;
  const bool started = hotWiring.start(dataDir, vehicle.lockKind, practised,
                                       [this, id](bool success, bool) { hotwireResult(id, success); });
  if (started) {
    startMinigameCam(kHotwireCamDistance);
    return;
  }
  vehicle.locked = 0;
  vehicle.engineOn = 1;
}

std::function<void(int, int)> Game::minigameSound() {
  return [](int sample, int volume) { TheSound().playHud(sample, volume); };
}

void Game::hotwireResult(uint32_t vehicleId, bool success) {
  const int index = vehicleIndexOfId(*this, vehicleId);
  if (success) {
    if (index >= 0) {
      Vehicle& vehicle = vehicles[static_cast<size_t>(index)];
      hotwiredModels[(vehicle.model >> 5) & 3] |= 1u << (vehicle.model & 31);
      uint8_t* count = hotwireCount(*this, vehicle.lockKind);
      if (count != nullptr && *count < kMaxHotwireCount) ++*count;
      vehicle.locked = 0;
      vehicle.engineOn = 1;
    }
    restoreCam();
  } else if (index >= 0) {
    // The getting out takes the minigame camera's view when it ends.
    Vehicle& vehicle = vehicles[static_cast<size_t>(index)];
    vehicle.hotwireFailed = 1;
    if (playerVehicle == index) startExit();
  }
  // A copy: the hook may replace itself. A hook whose mission has gone
  // is dropped unheard.
  const MinigameResult<bool> hook = hotwireHook;
  hook(success);
}
