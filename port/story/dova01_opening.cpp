// The opening of the first mission: the flight above the clouds, the plane
// coming in to land, then (after the port) the intro movie with its
// subtitles and the player's first placement.
#include "story/dova01.h"

#include <algorithm>
#include <memory>

#include "audio/intro.h"
#include "audio/sound.h"
#include "engine/hud.h"
#include "engine/tbq.h"
#include "game/game.h"
#include "story/introsubtitles.h"

namespace {

// Fade length for both halves of each fadeOutAndFadeIn.
constexpr int kFade = 15;
constexpr int kPlaneModel = 8;
constexpr int kShadowModel = 141;  // the plane's shadow on the ground
constexpr uint16_t kLandingHeading = 40950;  // 225°
// The plane's start and its move per tick, 20.12.
constexpr int32_t kPlaneStart[3] = {8540488, -293437, 327680};
// Over the 180 landing ticks, z falls from 327680 to 327680 - 1820 * 180 = 80, just above the
// ground.
constexpr int32_t kPlaneStep[3] = {-5918, -5939, -1820};
constexpr int32_t kShadowZ = 8192;
constexpr int kLandingTicks = 180;
constexpr int kRollFrom = 110;  // the plane tilts from the tick after this
// planeRoll counts degrees. Multiplying by 182 gives tilt in heading units, where 90 degrees is
// 16380.
constexpr int kDegree = 182;
constexpr int kEngineBank = 19;
// The engine sound's pan rises by one a tick until it reaches this.
constexpr int kMaxPan = 127;

// Sets the position only; callers that need ground contact call placeOnGround themselves.
void placePlayer(Game& game, int32_t x, int32_t y, int32_t z) {
  game.player.pos[0] = x;
  game.player.pos[1] = y;
  game.player.pos[2] = z;
}

}  // namespace

// Builds the flight scene at noon: the plane as prop 1, a clouds emitter, two contrails and two
// fountain jets. It then plays the first intro sequence, whose end leads to doPlaneIntro.
void DovA01::init() {
  game->world.cycle.time = 0xc000;  // noon
  game->world.cycle.evaluate();
  placePlayer(*game, 7218995, -272506, 8192);

  const int32_t flightProp[3] = {5782405, 2837299, 40960};
  addScriptProp(1, kPlaneModel, flightProp, 0);
  const int16_t cloudsDrift[3] = {0, -2048, 0};
  clouds = static_cast<CloudsEmitter*>(TheParticles().append(std::make_unique<CloudsEmitter>(flightProp, cloudsDrift)));

  const int contrailDirection[3] = {0, -4096, 0};
  for (int32_t x : {5788549, 5776261}) {
    const int at[3] = {x, 2796339, 55296};
    game->contrails.push_back(std::make_unique<Contrail>(at, contrailDirection));
  }
  const int16_t jet[3] = {0, -16384, 0};
  for (int32_t x : {5821726, 5743083}) {
    const int at[3] = {x, 2820915, 49152};
    // All jets go under key -1, so flightTeardown can erase the whole group in one call.
    game->cityEmitters.fountains[-1].push_back(std::make_unique<Fountain>(at, jet));
  }

  if (Sequence* flight = play("CSS_DOV_A01_NewIntro1.seq", [this] { doPlaneIntro(); }, true))
    flight->keepPage = true;
  game->fade.in(30, nullptr);
}

// Undoes everything init built for the flight. portEnd calls it again.
void DovA01::flightTeardown() {
  game->removeScriptProp(1);
  if (CloudsEmitter* emitter = clouds.get()) TheParticles().remove(emitter);
  clouds = {};
  game->contrails.clear();
  game->cityEmitters.fountains.erase(-1);  // a fountain's splash goes with it
}

// Once the screen is black, it unloads the flight sequence and fades over to the landing.
void DovA01::doPlaneIntro() {
  whenBlack([this] {
    game->unloadSequence();
    flightTeardown();
    fadeOutAndFadeIn([this] { landingSetup(); }, [this] { doLandingIntro(); }, kFade);
  });
}

// Replaces prop 1 with the plane at its landing start and adds its shadow as prop 2 at ground
// height. It resets the counters so movePlane starts from tick 0.
void DovA01::landingSetup() {
  game->removeScriptProp(1);
  addScriptProp(1, kPlaneModel, kPlaneStart, kLandingHeading);
  const int32_t shadow[3] = {kPlaneStart[0], kPlaneStart[1], kShadowZ};
  addScriptProp(2, kShadowModel, shadow, kLandingHeading);
  placePlayer(*game, 7176888, 86261, 0);
  planeTicks = 0;
  planeRoll = 0;
  planeDone = false;
  planePan = 0;
}

void DovA01::doLandingIntro() {
  Sequence* landing = play("CSS_DOV_A01_PlaneLand.seq", [this] { landingEnd(); }, true);
  if (!landing) return;
  // Frame trigger 0 starts the plane moving on the next tick. Trigger 1 starts the engine sound
  // that movePlane pans.
  landing->setCallback(0, owned([this] { wait(1, [this] { movePlane(); }); }));
  landing->setCallback(1, owned([this] { planeSound = TheSound().playBankSfx(kEngineBank, 0, 127, 63, false); }));
}

// The position is recomputed from start + step * t, not accumulated. After tick 110 the roll
// begins. For example, at n = 111 the tilt is 0 and the roll becomes -1; at n = 112 the tilt is
// -182; at n = 113 the tilt is -182 and the roll becomes -2.
void DovA01::movePlane() {
  if (planeSound != -1) {
    TheSound().panBankSfx(planeSound, planePan);
    planePan = std::min(planePan + 1, kMaxPan);
  }
  const int32_t t = planeTicks;
  if (Game::ScriptProp* plane = game->scriptProp(1)) {
    for (int axis = 0; axis < 3; ++axis) plane->position[axis] = kPlaneStart[axis] + kPlaneStep[axis] * t;
    if (Game::ScriptProp* shadow = game->scriptProp(2)) {
      shadow->position[0] = plane->position[0];
      shadow->position[1] = plane->position[1];
      shadow->position[2] = kShadowZ;
    }
  }
  const int32_t n = ++planeTicks;
  // Past tick 180 the plane prop is removed and no further step is scheduled.
  if (n > kLandingTicks) {
    game->removeScriptProp(1);
    planeDone = true;
  } else if (!planeDone) {
    wait(1, [this] { movePlane(); });
  }
  if (n > kRollFrom) {
    if (Game::ScriptProp* plane = game->scriptProp(1)) plane->tilt = int16_t(planeRoll * kDegree);
    if (n % 2 == 1) planeRoll -= 1;
  }
}

// On black it removes both props and the engine sound, then starts the port cutscene 30 ticks
// later.
void DovA01::landingEnd() {
  whenBlack([this] {
    game->removeScriptProp(1);
    game->removeScriptProp(2);
    TheSound().stopBankSfx(planeSound);
    planeSound = -1;
    wait(30, [this] { doPortIntro(); });
  });
}

// Plays the intro movie with a subtitle callback when enabled. Either way it continues to
// doneIntro once the screen is black.
void DovA01::startIntro() {
  if (game->playIntroMovie) {
    const bool open = IntroMovie::play(
        game->dataDir, owned([this](double seconds, int width, int height) { drawSubtitle(seconds, width, height); }));
    if (!open) game->quitRequest = true;  // the window was closed during the movie
  }
  whenBlack([this] { doneIntro(); });
}

void DovA01::drawSubtitle(double seconds, int width, int height) {
  if (subtitles.empty()) {
    // Tried once per mission; a table that failed to load shows nothing.
    TbqFile table;
    if (table.load(game->dataDir + "/e_cdva01.tbq")) subtitles = table.strings;
    // The empty placeholder keeps the list non-empty, so a failed load is not retried.
    if (subtitles.empty()) subtitles.emplace_back();
  }
  // Seconds become frames at 30 a second; for example, 2.5 s looks up frame 75.
  const int entry = IntroSubtitles::entryAt(int(seconds * 30));
  if (entry < 0 || entry >= int(subtitles.size())) return;
  const std::u16string text = TbqFile::trimmed(subtitles[size_t(entry)]);
  Hud_Begin(width, height);
  IntroSubtitles::draw(IntroSubtitles::layout(text, width, height));
  Hud_End();
}

// Places the player for the mission start. It spawns the mission car if none exists yet, locked
// with lockKind 1 so enteredVehicle routes it to hot-wiring, then fades to setup.
void DovA01::doneIntro() {
  sequenceCameraOff();
  placePlayer(*game, -1207255, 128778, 0);
  game->player.placeOnGround(&game->collision);
  game->player.setHeading(24570);  // 135°
  game->pedCam.reset(game->player.pos, game->player.heading());

  if (!game->vehicleById(missionCar)) {
    const int at[3] = {-1154170, -264192, 0};
    const int index = game->spawnCar(5, at, 18200, 4);  // 100°, colour 4
    if (index >= 0) {
      Vehicle& car = game->vehicles[size_t(index)];
      keepVehicle(car, true);
      car.locked = 1;      // entering it starts the hot-wiring
      car.lockKind = 1;
      missionCar = car.id;
    }
  }
  fadeOutAndFadeIn([this] { setup(); }, [this] { setupSequence(); }, kFade);
}
