// The start of the player's arrest by a cop on foot. The arrest screen, the
// respawn at a police station and the cleared wanted level follow from the
// death and arrest watcher.
#include "game/game.h"

namespace {

constexpr int kArrestedPoseA = 22;
constexpr int kArrestedPoseB = 23;

}  // namespace

bool Game::beginArrest(uint32_t key) {
  if (arrest.busted || player.dead || playerVehicle >= 0 || player.seated || key == 0 || restarts.police.empty())
    return false;
  const Pedestrians::Ped* officer = peds.find(key);
  if (!officer || officer->type != Pedestrians::kPoliceType || officer->body.dead || officer->vehicle != 0)
    return false;

  task = PlayerTask{};
  task.vehicle = -1;
  arrest.busted = 1;
  deathState.watcherBusted = 1;
  arrest.held = 1;
  arrest.surrendering = 0;
  arrest.officer = key;
  // Nothing the player asked for before the arrest carries on.
  enterExitPressed = false;
  player.sprintTimer = 0;
  player.gaitTicks = 0;
  player.vel[0] = 0;
  player.vel[1] = 0;
  player.gait = 0;
  player.playOneShot(kArrestedPoseA, kArrestedPoseB, false, false);
  scope.active = 0;
  // The death view starts from the on-foot camera's view.
  DeathView& view = deathState.view;
  leaveFootView(view.pos, view.yaw, view.pitch);
  view.ticks = 0;
  return true;
}
