/*
 * Formats the capture harness's trace with fprintf straight from the game's public state, changing
 * none of it. Each frame line starts with f and the frame number in three columns.
 * CaptureTrace_Weapons and CaptureTrace_Player are the per-frame lines, and CaptureTrace_End
 * closes the run. The on-foot, vehicle and model-name helpers serve them, and every position goes
 * through units() first.
 */
#include "game/capture_trace.h"

#include <string>

#include "audio/audio.h"
#include "game/game.h"

namespace {

// 20.12 fixed point to world units: 8192 prints as 2.000 and -2048 as -0.500.
double units(int32_t fixed) { return fixed / 4096.0; }

// The wanted level as the trace shows it: 0 during the no-crime grace state.
int tracedWantedLevel(const Game& game) { return game.wanted.inGrace() ? 0 : game.wanted.level; }

// The gait prints as lvl and the ground flag as 0 or 1; dead and arrested are added only while
// they are set.
void onFootLine(const Game& game, int frame, std::FILE* out) {
  const Player& p = game.player;
  std::fprintf(out, "f%3d pos %.3f %.3f %.3f lvl %d ground %d vz %.2f head %d cam %d pitch %d wanted %d hp %d%s%s\n",
               frame, units(p.pos[0]), units(p.pos[1]), units(p.pos[2]), int(p.gait), int(p.onGround),
               units(p.vel[2]), int(p.heading()), int(game.pedCam.yaw), int(game.pedCam.pitch),
               tracedWantedLevel(game), int(p.health), p.dead ? " dead" : "",
               game.deathState.watcherBusted ? " arrested" : "");
}

// The player's vehicle line: the physics and grounded fields print as integers under phys and
// simple, and up is the ninth orientation entry as stored.
void vehicleLine(const Vehicle& v, int frame, std::FILE* out) {
  std::fprintf(out, "f%3d car %.2f %.2f %.2f speed %.2f gear %d head %d phys %d simple %d up %d hp %d\n", frame,
               units(v.pos[0]), units(v.pos[1]), units(v.pos[2]), units(v.speed()), int(v.gear), v.heading(),
               int(v.physics), int(v.grounded), int(v.orient[8]), int(v.health));
}

// Indented lines without a frame number, one for each vehicle other than the player's whose
// physics flag is set. carN is the vehicle's index in Game::vehicles, so the numbers move down
// after a vehicle before it is removed.
void otherVehicleLines(const Game& game, std::FILE* out) {
  for (size_t i = 0; i < game.vehicles.size(); ++i) {
    const Vehicle& v = game.vehicles[i];
    if (int32_t(i) == game.playerVehicle || !v.physics) continue;
    std::fprintf(out, "      car%zu %.2f %.2f %.2f speed %.2f head %d\n", i, units(v.pos[0]), units(v.pos[1]),
                 units(v.pos[2]), units(v.speed()), v.heading());
  }
}

// A model index outside vehicleInfos, including a negative one, prints as ?.
std::string modelName(const Game& game, int32_t model) {
  if (model < 0 || size_t(model) >= game.vehicleInfos.size()) return "?";
  return game.vehicleInfos[size_t(model)].name();
}

}  // namespace

// Every projectile gets a line. The weapon line follows only when a weapon is current, with the
// target printed as kind:key.
void CaptureTrace_Weapons(const Game& game, int frame, std::FILE* out) {
  for (const Projectiles::Projectile& p : game.projectiles.items)
    std::fprintf(out, "f%3d projectile %d at %.2f %.2f %.2f life %d\n", frame, int(p.type), units(p.position[0]),
                 units(p.position[1]), units(p.position[2]), int(p.timer));
  const Weapon* w = game.weapons.current();
  if (!w) return;
  // The weapon code keeps no firing values of the player's body yet: both
  // print as 0.
  const int fire[2] = {0, 0};
  std::fprintf(out, "f%3d weapon %d state %d timer %d ammo %d clip %d target %d:%u%s fire %d,%d\n", frame,
               int(w->type), int(w->state), int(w->timer), int(w->ammo), int(w->clip), game.targeting.target.kind,
               unsigned(game.targeting.target.key), game.targeting.locked ? " locked" : "", fire[0], fire[1]);
}

void CaptureTrace_Player(const Game& game, int frame, std::FILE* out) {
  // An index past the end of the vehicle list falls back to the on-foot line, as -1 does.
  if (game.playerVehicle >= 0 && size_t(game.playerVehicle) < game.vehicles.size()) {
    vehicleLine(game.vehicles[size_t(game.playerVehicle)], frame, out);
    otherVehicleLines(game, out);
  } else {
    onFootLine(game, frame, out);
  }
}

void CaptureTrace_End(const Game& game, std::FILE* out) {
  std::fprintf(out, "cars %zu:", game.vehicles.size());
  for (const Vehicle& v : game.vehicles)
    std::fprintf(out, " [%s %.1f %.1f]", modelName(game, v.model).c_str(), units(v.pos[0]), units(v.pos[1]));
  std::fprintf(out, "\n");

  // No newline here, so the pedestrian summary continues on the music line.
  std::fprintf(out, "music playing %d at %.1f s, ", int(Audio_MusicPlaying()), Audio_MusicPosition());

  std::fprintf(out, "peds %zu (max %d):", game.peds.peds.size(), int(game.peds.cap));
  // down marks a ped whose body reaction is 0 or above.
  for (const Pedestrians::Ped& ped : game.peds.peds) {
    std::fprintf(out, " [type %d/%d %.1f %.1f -> %.1f %.1f node %d,%d:%u%s]", int(ped.type), int(ped.subType),
                 units(ped.body.pos[0]), units(ped.body.pos[1]), units(ped.target[0]), units(ped.target[1]),
                 int(ped.to.cellX), int(ped.to.cellY), unsigned(ped.to.node),
                 ped.body.reaction >= 0 ? " down" : "");
  }
  std::fprintf(out, "\n");

  std::fprintf(out, "world blocks loaded: %zu\n", game.world.stats().blockCount);

  std::fprintf(out, "money %d, pickups %zu:", int(game.money), game.pickups.pickups.size());
  for (const Pickups::Pickup& p : game.pickups.pickups) {
    std::fprintf(out, " [type %d amount %d at %.1f %.1f %.1f state %d]", int(p.type), int(p.amount),
                 units(p.pos[0]), units(p.pos[1]), units(p.pos[2]), int(p.state));
  }
  std::fprintf(out, "\n");
  // Flushed so that the summary reaches the file even if the process ends right after.
  std::fflush(out);
}
