// The first mission's last phase: the drive to the safehouse, its cutscene,
// the safehouse unlocked and the pass.
#include <algorithm>

#include "audio/sound.h"
#include "game/game.h"
#include "story/dova01.h"
#include "story/savegame.h"

namespace {

// Arrival point; coming within 5 units of it ends the drive.
constexpr int32_t kArrival[3] = {1491271, 102481, 0};
constexpr int32_t kGarageHelpCentre[2] = {1271889, 96952};
constexpr int32_t kPlacement[3] = {1474560, 102686, 0};
constexpr float kParkedSquared = 25.0f;        // 5 units
constexpr float kGarageHelpSquared = 2500.0f;  // 50 units

constexpr uint32_t kYellow = 0xFFE000FF;
constexpr int kArrivalBlip = 3;
constexpr int kGarageBlip = 4;
constexpr int kGarageChevron = 5;

// The one-shot flags: bit 53 says the garage help has been given.
constexpr int kOneShotWord = 1188;
constexpr int kGarageHelpBit = 53;
constexpr int kFirstMission = 37;
constexpr int kPassed = 3;

constexpr int kObjective = 1343;
constexpr int kGarageHelp = 335;
constexpr int kPassText = 93;
constexpr int kDoorSound = 558;

}  // namespace

// Runs when Dovrik's scene ends: it marks the arrival point, shows the objective and starts the
// drive to the safehouse.
void DovA01::atDovriksIntroSetup() {
  cutsceneModeOff();
  sequenceCameraOff();
  game->addBlip(kArrival, kYellow, kArrivalBlip, 1);
  game->showObjective(missionText(kObjective), 210);
  goToSafehouse();
}

// Re-arms its watchers on every call. Parking always ends the drive; a second watcher waits either
// for the player to enter a vehicle or for the garage-help area. garageHelpCheck calls back here,
// so the watchers loop until parked.
void DovA01::goToSafehouse() {
  safehouseHelp.stop();
  safehouseHelp.when([this] { return focusDistanceSquared(kArrival) < kParkedSquared; }, [this] { parked(); });
  if (game->playerVehicle < 0) {
    safehouseHelp.when([this] { return game->playerVehicle >= 0; }, [this] { garageHelpCheck(true); });
  } else {
    safehouseHelp.when([this] { return focusDistanceSquared(kGarageHelpCentre) < kGarageHelpSquared; },
                       [this] { garageHelpCheck(false); });
  }
}

// checkArea is true when arriving from getting into a car, where the area has not been checked
// yet.
void DovA01::garageHelpCheck(bool checkArea) {
  const bool near = !checkArea || focusDistanceSquared(kGarageHelpCentre) < kGarageHelpSquared;
  // The mask uses the bit's place within a 32-bit word: 53 & 31 = 21.
  const bool given = game->save.word(kOneShotWord, kGarageHelpBit) & (1u << (kGarageHelpBit & 31));
  if (near && !given && game->playerVehicle >= 0) {
    // Once per save: the bit stays set in every later game from it.
    game->save.setBit(kOneShotWord, kGarageHelpBit, true);
    missionHelp(kGarageHelp, 180);
  }
  goToSafehouse();
}

void DovA01::parked() {
  safehouseHelp.stop();
  game->removeBlip(kArrivalBlip);
  if (Vehicle* car = playerCar()) game->setStop(*car, false);
  game->hudText.objective.clearQueue();
  game->hudText.clearHelp();
  barsOut();
  cutsceneModeOn();
  // Fades only if not already black.
  if (!fullyBlack()) game->fade.toBlack(15, nullptr);
  wait(60, [this] { parkAtSafehouseComplete(); });
}

void DovA01::parkAtSafehouseComplete() {
  safehouseSetup();
  wait(32, [this] { game->addChevron(kGarage, 0x40C040FF, kGarageChevron, -270, 1, 11, 2, 0x3000); });
}

// Frame triggers 0, 1, 3 and 5 play the door sound. Trigger 2 adds the garage blip and restyles it
// on the radar, trigger 4 opens the garage, and trigger 6 clears the objectives.
void DovA01::safehouseSetup() {
  game->hudText.objective.clearQueue();
  garage = game->garages.closest(kGarage);
  garageOpened = false;
  if (game->playerVehicle < 0) std::copy(kPlacement, kPlacement + 3, game->player.pos);
  game->wanted.scriptSetLevel(0, false, true, true);
  Sequence* sequence = play("CSS_Dov_A01_Safehouse.seq", [this] { safehouseEnd(); }, false);
  if (fullyBlack()) game->fade.in(0, nullptr);
  if (!sequence) return;

  const auto doorSound = [] { TheSound().playResident(kDoorSound, 127); };
  for (int n : {0, 1, 3, 5}) sequence->setCallback(n, owned(doorSound));
  sequence->setCallback(2, owned([this, doorSound] {
    doorSound();
    game->addBlip(kGarage, 0x30D010FF, kGarageBlip, 255);
    // The blip is found again by id to set its radar look.
    for (Game::Blip& blip : game->blips) {
      if (blip.id != kGarageBlip) continue;
      blip.radarColour = 11;
      blip.radarSprite = 116;
      blip.clampToRadarEdge = false;
    }
  }));
  sequence->setCallback(4, owned([this, doorSound] {
    doorSound();
    game->garages.open(garage);
    garageOpened = true;
  }));
  sequence->setCallback(6, owned([this] { game->hudText.objective.clearQueue(); }));
}

// Closes the garage only if trigger 4 opened it, and records the safehouse as unlocked in the
// save.
void DovA01::safehouseEnd() {
  game->hudText.objective.clearQueue();
  if (garageOpened) game->garages.close(garage);
  game->removeBlip(kGarageBlip);
  game->save.setBit(SaveGame::kSafehouseWord, 0, true);
  cutsceneModeOff();
  barsOut();
  sequenceCameraOff();
  wait(60, [this] { safehouseTidyUp(); });
}

// Sixty ticks after the scene, it removes the chevron, marks the first mission passed and ends the
// mission with the pass text.
void DovA01::safehouseTidyUp() {
  game->removeBlip(kGarageChevron);
  game->save.setMissionPassed(kFirstMission, kPassed);
  sequenceCameraOff();
  endMission(kPassText, 90);
}
