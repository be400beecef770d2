/*
 * Runs the save point as a state machine, one step a tick. NoMarker adds the door chevron and
 * moves to Waiting once the unlock bit in the save word is set and no mission runs. Waiting checks
 * the save conditions. A save fades out and walks the player in through the door handler, whose
 * callback runs doSave. doSave then starts the walk-out, whose callback restores the camera and
 * returns to NoMarker. The door handler is ticked first each tick, and its callbacks hold this
 * object and the game by reference, so both must outlive a walk. A loaded game enters the same
 * chain at doSave without writing a file.
 */
#include "story/safehouse.h"

#include <cstdlib>

#include "game/game.h"

namespace {

constexpr uint32_t kChevronColour = 0x40C040FF;  // green
constexpr int kChevronHeading = 90;
constexpr int kChevronColourId = 11;
constexpr int kChevronSize = 0x3000;
constexpr int kRadarWaiting = 2;  // neither mode shows on the radar
constexpr int kRadarSaving = 3;

constexpr int kDoorHeading = -90;
constexpr int32_t kAreaX[2] = {1539809, 1553735};
constexpr int32_t kAreaY[2] = {86671, 100597};
constexpr int32_t kAreaZ[2] = {-8192, 8192};
constexpr int kFacingDegrees = 90;
constexpr int kFacingSlack = 59;
constexpr int32_t kRecheckTicks = 10;

constexpr int kFadeOutTicks = 10;
constexpr int kFadeInTicks = 30;
constexpr int32_t kWalkOutTicks = 21;
constexpr int32_t kFullHealth = 127;

// Where a loaded game puts the player before the walk-out.
constexpr int16_t kStartHeading = -16380;
constexpr int32_t kStartInside[2] = {1575443, 93623};

bool between(int32_t value, const int32_t* range) { return value >= range[0] && value <= range[1]; }

}  // namespace

void Safehouses::tick(Game& game) {
  door.tick(game);
  // A fallback: if the screen is still faded kWalkOutTicks into the walk-out, it fades in without
  // waiting for the walk-out callback.
  if (state == WalkingOut && walkOutTimer > 0 && --walkOutTimer == 0 && game.fade.level != 0)
    game.fade.in(kFadeInTicks, nullptr);

  const bool unlocked = game.save.word(SaveGame::kSafehouseWord, 0) & 1;
  if (!unlocked) {
    if (state == Waiting) {
      game.removeBlip(kBlip);
      state = NoMarker;
    }
    return;
  }
  // During a walk the state is neither NoMarker nor Waiting, so the checks below are skipped until
  // onWalkedOut sets NoMarker again.
  if (state == NoMarker) {
    if (game.mission) return;
    setupDoorMarker(game);
    state = Waiting;
  } else if (state != Waiting) {
    return;
  }

  if (game.mission) {
    game.removeBlip(kBlip);
    state = NoMarker;
    return;
  }
  // With checkDelay 0 the conditions are checked every tick. Once it is set to 10, the next nine
  // ticks return early and the tenth checks, so a player in the area but facing away is rechecked
  // every ten ticks.
  if (checkDelay > 0 && --checkDelay != 0) return;
  if (saveConditions(game)) {
    save(game, false);
  } else if (inArea(game)) {
    checkDelay = kRecheckTicks;
  }
}

bool Safehouses::saveConditions(Game& game) const {
  if (game.playerVehicle >= 0 || game.player.dead || game.widescreen.on || game.mission || !inArea(game)) return false;
  // Integer division truncates toward zero. Heading 16380 gives 90 degrees and passes. -16380
  // gives -90, wraps to 270 and fails. Only 31 to 149 degrees pass.
  int degrees = game.player.heading() / 182;
  if (degrees < 0) degrees += 360;
  return std::abs(degrees - kFacingDegrees) <= kFacingSlack;
}

bool Safehouses::inArea(const Game& game) const {
  const int32_t* at = game.player.pos;
  return between(at[0], kAreaX) && between(at[1], kAreaY) && between(at[2], kAreaZ);
}

void Safehouses::save(Game& game, bool atDoor) {
  enterCutscene(game);
  if (atDoor) {
    doSave(game, true);
    return;
  }
  addChevron(game, kRadarSaving);
  game.fade.toBlack(kFadeOutTicks, nullptr);
  state = WalkingIn;
  // doSave runs only when the door handler calls back.
  door.start(game, kDoor, kDoorHeading, DoorHandler::WalkIn, [this, &game] { doSave(game, false); }, true);
}

void Safehouses::doSave(Game& game, bool skipSave) {
  state = Saved;
  game.removeBlip(kBlip);
  // Cleared before saveCurrent, so the written file already holds the cleared byte.
  game.save.block[SaveGame::kSafehouseByte] = 0;
  // Slot 1 stays 1; any other slot, -1 included, saves to slot 0.
  if (!skipSave) {
    // A save that cannot be written has said so; the visit goes on.
    game.save.saveCurrent(game, game.save.slot == 1 ? 1 : 0, false, false);
    // saveCurrent's writeCode has already written health 127 and a clock six hours on into the
    // block, so the file matches these live changes.
    game.player.health = kFullHealth;
    game.wanted.setLevel(0, false, false);
    SaveGame_SixHoursOn(game.world.cycle.time, game.world.cycle.weekday);
  }
  walkOut(game);
}

void Safehouses::walkOut(Game& game) {
  state = WalkingOut;
  walkOutTimer = kWalkOutTicks;
  door.start(game, kDoor, kDoorHeading, DoorHandler::WalkOut, [this, &game] { onWalkedOut(game); }, true);
}

void Safehouses::onWalkedOut(Game& game) {
  game.player.placeOnGround(&game.collision);
  if (game.fade.level != 0) game.fade.in(kFadeInTicks, nullptr);
  game.widescreen.direction = -1;
  game.widescreen.on = false;
  game.cutsceneKept = false;
  state = NoMarker;
  startedHere = false;
}

// The player ends at kStartInside, placed on the ground. save with atDoor skips the file write and
// goes straight to the walk-out. startedHere stays true until that walk-out ends.
void Safehouses::forcePlayerStart(Game& game) {
  startedHere = true;
  Player& player = game.player;
  player.pos[0] = kMarker[0];
  player.pos[1] = kMarker[1];
  player.pos[2] = 0;
  player.setHeading(kStartHeading);
  player.pos[0] = kStartInside[0];
  player.pos[1] = kStartInside[1];
  player.placeOnGround(&game.collision);
  save(game, true);
}

void Safehouses::setupDoorMarker(Game& game) { addChevron(game, kRadarWaiting); }

void Safehouses::reset() {
  state = NoMarker;
  startedHere = false;
  walkOutTimer = 0;
}

void Safehouses::addChevron(Game& game, int radarMode) {
  game.addChevron(kMarker, kChevronColour, kBlip, kChevronHeading, 0, kChevronColourId, radarMode, kChevronSize);
}

void Safehouses::enterCutscene(Game& game) {
  game.widescreen.on = true;
  game.cutsceneKept = true;
  game.widescreen.direction = 1;
}
