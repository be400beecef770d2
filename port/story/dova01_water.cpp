// The first mission after the intro movie: the car off the quay into the
// water, the sinking-car minigame, surfacing and the swim to the shore.
#include <algorithm>

#include "audio/sound.h"
#include "game/game.h"
#include "story/dova01.h"
#include "story/sequence.h"

namespace {

constexpr int32_t kCarStart[3] = {-773980, 71516, 0};
constexpr int32_t kCarTarget[2] = {-1332183, 84746};
constexpr int32_t kActor4Target[2] = {-1265172, 183746};
constexpr int32_t kActor5Target[2] = {-1240227, -96870};
constexpr int32_t kSplash[3] = {-1396858, 79339, 0};
constexpr int32_t kUnderWater[3] = {-1390305, 112558, -30720};
constexpr int32_t kShore[3] = {-1260503, -164044, -26624};
// 5 units are 5 * 4096 = 20480 in 20.12, and 20480 squared is 419430400, which is 0x19000000. It
// is compared with focusDistanceSquared64, so no square root is needed.
constexpr int64_t kOnShoreSquared = 0x19000000;  // 5 units, squared in 20.12
constexpr int32_t kStill[3] = {};

constexpr int kSplashCar = 21;
constexpr int16_t kWest = 49140;
constexpr int kSplashCarColour = 10;
constexpr int kCarSpeed = 25;
constexpr int kSplashKind = 8;
constexpr int kSplashSound = 787;

constexpr uint32_t kYellow = 0xFFE000FF;
constexpr int kShoreBlip = 4;
constexpr int kSurfacedObjective = 1338;
constexpr int kSwimHelp = 1327;
constexpr int kSwimHelpAgain = 378;

void faceAndResetCamera(Game& game, int16_t heading) {
  game.player.setHeading(heading);
  // Reset after the heading is set, so the camera starts from the new facing.
  game.pedCam.reset(game.player.pos, game.player.heading());
}

}  // namespace

void DovA01::setup() {
  endScene();
  sceneActive = true;
  cutsceneModeOn();
  game->player.seated = 1;  // the player rides in the car the cutscene shows
  game->world.streamAll(-260.0f, 18.0f, 64);

  const int index = game->spawnCar(kSplashCar, kCarStart, kWest, kSplashCarColour);
  if (index >= 0) {
    Vehicle& car = game->vehicles[static_cast<size_t>(index)];
    keepVehicle(car, true);
    cars[0].vehicle = car.id;
  }
  // Actor 2 drives; 4 and 5 are carried along by the scene step.
  spawnActor(2, 0, 0, 2, 50);
  spawnActor(4, 0, 1, 2, 50);
  spawnActor(5, 0, 2, 2, 50);
  // Each spawned actor that has a ped gets driveSeat 0. An actor without a ped is skipped.
  for (int actor : {2, 4, 5}) {
    if (Pedestrians::Ped* ped = actors[actor].ped ? game->peds.find(actors[actor].ped) : nullptr) ped->driveSeat = 0;
  }
  if (Vehicle* car = sceneVehicle(cars[0])) car->engineOn = 1;
  driveCar(0, kCarTarget[0], kCarTarget[1], kCarSpeed);
  // The scene step runs on the next tick, after the car has its drive order.
  wait(1, [this] { sceneStep(); });
}

void DovA01::setupSequence() {
  Sequence* sequence = game->startSequence("CSS_Dov_A01_Splash.seq", false, true);
  // When the splash sequence cannot start, the mission still moves on: the same fade and end step
  // run without the cutscene.
  if (!sequence) {
    wait(1, [this] { fadeToBlack(15, [this] { carInWaterEnd(); }); });
    return;
  }
  sequence->keepPage = true;
  // These run inside the sequence's tick.
  sequence->setCallback(Sequence::kEnded, owned([this] {
    wait(1, [this] { fadeToBlack(15, [this] { carInWaterEnd(); }); });
  }));
  sequence->setCallback(Sequence::kSkipped, owned([this] {
    game->fade.toBlack(0, nullptr);
    // A skip goes to black at once and reaches carInWaterEnd about 6 ticks later, with no 15-tick
    // fade.
    wait(1, [this] { wait(5, [this] { carInWaterEnd(); }); });
  }));
  // Sequence events 5 and 6 let actors 4 and 5 out of the car and send them to their spots. Event
  // 7 is the car hitting the water.
  sequence->setCallback(5, owned([this] {
    stepOut(4);
    walkTo(4, kActor4Target[0], kActor4Target[1]);
  }));
  sequence->setCallback(6, owned([this] {
    stepOut(5);
    walkTo(5, kActor5Target[0], kActor5Target[1]);
  }));
  sequence->setCallback(7, owned([this] {
    game->addWaterSplash(kSplash, kSplashKind, kStill, -1);
    // The sound plays only while the scene car still exists.
    if (const Vehicle* car = sceneVehicle(cars[0])) TheSound().scriptSfx(car->pos, kSplashSound, 127, 900);
  }));
}

void DovA01::carInWaterEnd() {
  endScene();
  // Waits 30 ticks in black before the underwater view is set up.
  wait(30, [this] { displaySinkingCar(); });
}

void DovA01::displaySinkingCar() {
  game->stopSequence();
  sequenceCameraOff();
  // The player is placed at the underwater point and taken out of the seat before the fade-in, so
  // the fade reveals the player already in the water.
  std::copy(kUnderWater, kUnderWater + 3, game->player.pos);
  game->player.seated = 0;
  faceAndResetCamera(*game, 16380);
  game->world.streamAll(-339.43f, 27.48f, 64);
  cutsceneModeOff();
  game->fade.in(15, nullptr);
  wait(1, [this] { introEndFinished(); });
}

void DovA01::introEndFinished() {
  faceAndResetCamera(*game, 19110);
  barsOut();
  cutsceneFlagOnly(true);
  // The minigame reports whether the player escaped the car. The owned wrapper ties the callback
  // to this mission.
  game->startSinkingCar(0, MinigameResult<bool>(owned([this](bool escaped) { escapeCarPause(escaped); })));
}

void DovA01::escapeCarPause(bool escaped) {
  // Failing to escape fails the mission. Otherwise the player surfaces 10 ticks later.
  if (!escaped) {
    failMission();
    return;
  }
  cutsceneFlagOnly(false);
  game->player.setHeading(24570);
  wait(10, [this] { playerSurfaces(); });
}

void DovA01::playerSurfaces() {
  game->restoreCam();
  barsOut();
  game->addWaterSplash(game->player.pos, kSplashKind, kStill, -1);
  game->fade.in(15, nullptr);
  wait(30, [this] { escapeCarComplete(); });
}

void DovA01::escapeCarComplete() {
  game->addBlip(kShore, kYellow, kShoreBlip, 1);
  // The objective is shown only if the player is swimming at that moment. The blip is added either
  // way.
  if (game->player.swimming) game->showObjective(missionText(kSurfacedObjective), 210);
  inWaterHelpCount = 0;
  // Any earlier help chain is stopped and the count reset, so the first hint comes 30 ticks later.
  inWaterHelp.stop();
  inWaterHelp.wait(30, [this] { inWaterHelpProcess(); });
  // On the shore: in any vehicle at once, else out of the water near the
  // shore point.
  when([this] { return game->playerVehicle >= 0 || (!game->player.swimming && focusDistanceSquared64(kShore) <= kOnShoreSquared); },
       [this] { getToShore(); });
}

void DovA01::inWaterHelpProcess() {
  inWaterHelp.stop();
  // The chain ends once the player is in a vehicle or both hints have been shown. Count 0 shows
  // kSwimHelp, 1 shows kSwimHelpAgain, and 2 clears the help.
  if (game->playerVehicle >= 0 || inWaterHelpCount > 1) {
    game->hudText.clearHelp();
    return;
  }
  const bool shown = missionHelp(inWaterHelpCount == 0 ? kSwimHelp : kSwimHelpAgain, 210);
  if (shown) ++inWaterHelpCount;
  // A hint that was not shown is retried after 30 ticks without counting it. One that was shown
  // gets 210 ticks before the next check.
  inWaterHelp.wait(shown ? 210 : 30, [this] { inWaterHelpProcess(); });
}

void DovA01::getToShore() {
  // Removes the shore blip and every pending help and objective text before the leave-water
  // cutscene plays.
  game->removeBlip(kShoreBlip);
  game->hudText.deleteCurrentHelp();
  game->hudText.clearHelp();
  game->hudText.objective.clearQueue();
  cutsceneModeOn();
  play("CSS_DOV_A01_LeaveWater.seq", [this] { leftWater(); }, false);
}

void DovA01::leftWater() {
  wait(30, [this] {
    // Stopped here too, so no swim hint can reappear once the cutscene has ended and the next
    // objective begins.
    inWaterHelp.stop();
    game->hudText.clearHelp();
    cutsceneModeOff();
    sequenceCameraOff();
    findACar();
  });
}
