// The first mission's port cutscene: cars arrive at the quay, their men get
// out and shoot it out while the comic pages play, each move bound to a
// frame trigger of the sequence; and skipping the opening, which any of
// the three opening sequences reaches when escaped.
#include <algorithm>
#include <functional>
#include <utility>

#include "audio/sound.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "story/dova01.h"
#include "story/sequence.h"

namespace {

constexpr const char* kPortSequence = "CSS_DOV_A01_NewIntro2.seq";
// Centre and budget handed to streamAll so the quay is built before the scene starts.
constexpr float kPortCentre[2] = {1775.0f, -60.0f};
constexpr int kStreamBudget = 64;
// The same start point that init gives the player.
constexpr int32_t kPlayerStart[3] = {7218995, -272506, 8192};
constexpr int16_t kEast = 16380;  // 90 degrees
constexpr int16_t kSouthEast = 24570;
constexpr int16_t kSouth = 32760;
// The fade-in starts 40 ticks after the sequence and lasts 15 frames.
constexpr int kFadeInAfter = 40;
constexpr int kFadeFrames = 15;
constexpr int kIntroAfter = 15;
// Cars 0 and 1 arrive at speed: this many times their forward axis.
constexpr int32_t kArrivalSpeed = 50;

struct PropSpec {
  int32_t id, model, position[3];
  uint16_t heading;
};
// Props 3 and 4, both removed by endScene. Prop 4 sits one unit above prop 3.
constexpr PropSpec kProps[] = {{3, 108, {7214981, -256122, 0}, 30030}, {4, 141, {7214981, -256122, 4096}, 30030}};

struct CarSpec {
  int model;
  int32_t position[3];
  int16_t heading;
};
constexpr CarSpec kCars[3] = {
    {21, {7121797, 102932, 0}, kSouthEast}, {21, {7104225, 142172, 0}, kSouthEast}, {67, {7229522, -601169, 0}, 0}};

struct ActorSpec {
  int car, seat, appearance, aimSkill;
};
// Fields are car, seat, appearance and aimSkill. A shot kills after (100 - aimSkill) / 4 + 15
// ticks. For example, actor 2 (aim 40) downs actor 0 after 30 ticks, and actor 5 (aim 90) downs
// actor 1 after 17.
constexpr ActorSpec kActors[6] = {{2, 0, 27, 45}, {2, 1, 27, 90}, {0, 0, 2, 40},
                                  {1, 0, 2, 85}, {0, 2, 2, 45}, {1, 1, 2, 90}};

// Sequence frame triggers of the port cutscene.
enum PortCallback {
  kPlayerOnQuay = 0,
  kPlayerWalks = 1,
  kThirdCarLeg1 = 2,
  kThirdCarLeg2 = 3,
  kThirdCarLeg3 = 4,
  kThirdCarLeg4 = 5,
  kDriverOut = 6,
  kPassengerOut = 7,
  kCarsArrive = 8,
  kCarsCut = 9,
  kCrash = 10,
  kBrake = 11,
  kSwerve = 12,
  kShooting = 13,
  kCarsParked = 14,
  kPlayerDucks = 16,
};

// Cars 0 and 1 come into the shot already at speed.
void launchCars(DovA01& m) {
  for (int c : {0, 1}) {
    Vehicle* v = m.sceneVehicle(m.cars[c]);
    if (!v) continue;
    for (int k = 0; k < 3; ++k) v->vel[k] = kArrivalSpeed * v->orient[3 + k];
  }
}

// The port cutscene's world moves on the sequence's frame triggers, bound in
// the cutscene's own order.
void bindPortCallbacks(DovA01& m, Sequence& sequence) {
  // Every action is wrapped by owned before it reaches the sequence.
  auto bind = [&](int n, std::function<void()> action) { sequence.setCallback(n, m.owned(std::move(action))); };
  bind(kPlayerOnQuay, [&m] {
    const int32_t at[3] = {7220551, -272343, 5734};
    std::copy_n(at, 3, m.game->player.pos);
    m.game->player.setHeading(kEast);
  });
  bind(kPlayerWalks, [&m] {
    const int32_t at[3] = {7223173, -272056, 0};
    std::copy_n(at, 3, m.game->player.pos);
    m.game->player.placeOnGround(&m.game->collision);
    // Walks the player slowly toward the target; kPlayerDucks turns this off, and endScene clears
    // it.
    m.game->scriptGoto.active = true;
    m.game->scriptGoto.target[0] = 7278510;
    m.game->scriptGoto.target[1] = -261079;
    m.game->scriptGoto.slow = true;
  });
  bind(kThirdCarLeg1, [&m] { m.driveCar(2, 7250862, -389570, 16); });
  bind(kThirdCarLeg2, [&m] { m.driveCar(2, 7225016, -354508, 10); });
  bind(kThirdCarLeg3, [&m] { m.driveCar(2, 7310622, -293232, 11); });
  bind(kThirdCarLeg4, [&m] { m.driveCar(2, 7304274, -251699, 5); });
  bind(kDriverOut, [&m] {
    m.stepOut(0);
    m.walkTo(0, 7290347, -254402);
  });
  bind(kPassengerOut, [&m] { m.stepOut(1); });
  bind(kCarsArrive, [&m] {
    m.driveCar(0, 7449805, -239861, 120);
    m.driveCar(1, 7551549, -293437, 120);
    launchCars(m);
  });
  bind(kCarsParked, [&m] {
    for (int c : {0, 1}) {
      m.stopCar(c);
      if (Vehicle* v = m.sceneVehicle(m.cars[c])) m.game->clearCarOrders(*v);
    }
    // moveCar respawns each car at its new spot, so they are stopped and stripped of orders first.
    m.moveCar(0, 7289815, 148275, kSouthEast);
    m.moveCar(1, 7385907, 127016, kSouthEast);
  });
  bind(kCarsCut, [&m] {
    m.moveCar(0, 7268720, 55459, kSouth);
    m.moveCar(1, 7288258, 10854, kSouth);
    m.driveCar(0, 7274332, -320512, 120);
    m.driveCar(1, 7306158, -323010, 120);
    launchCars(m);
  });
  bind(kCrash, [&m] {
    TheSound().playResidentSfx(756, 40, 63, false);
    if (Vehicle* v = m.sceneVehicle(m.cars[1])) m.game->setTempAction(*v, 4, 120);
  });
  bind(kBrake, [&m] { m.brakeCar(1); });
  bind(kSwerve, [&m] {
    if (Vehicle* v = m.sceneVehicle(m.cars[0])) m.game->setTempAction(*v, 12, 120);
  });
  bind(kShooting, [&m] { m.shootingBlock(); });
  bind(kPlayerDucks, [&m] {
    m.game->scriptGoto.active = false;
    m.game->player.playOneShot(43, 42, false, false);
    m.game->scriptGoto.hold = true;
  });
}

}  // namespace

// Rebuilds the quay: it ends any earlier scene, streams the area, clears every car except the
// player's, places the player, then spawns props, three cars and six actors. It plays the port
// sequence with its frame triggers, fades in, and starts sceneStep on the next tick.
void DovA01::doPortIntro() {
  endScene();
  sceneActive = true;
  // Blocks the tick until the quay is built.
  game->world.streamAll(kPortCentre[0], kPortCentre[1], kStreamBudget);
  for (int i = int(game->vehicles.size()) - 1; i >= 0; --i) {
    if (i == game->playerVehicle) continue;
    // An occupied car is refused, so its occupants go first.
    game->peds.discardOccupants(game->vehicles[size_t(i)]);
    game->removeCar(i);
  }
  std::copy_n(kPlayerStart, 3, game->player.pos);
  game->player.setHeading(kEast);

  for (const PropSpec& p : kProps) addScriptProp(p.id, p.model, p.position, p.heading);
  for (int c = 0; c < 3; ++c) {
    cars[c] = SceneCar{};
    const int index = game->spawnCar(kCars[c].model, kCars[c].position, kCars[c].heading, -1);
    // A car that fails to spawn stays empty; its actors then spawn at the player's position.
    if (index < 0) continue;
    Vehicle& v = game->vehicles[size_t(index)];
    keepVehicle(v, true);
    cars[c].vehicle = v.id;
  }
  for (int a = 0; a < 6; ++a) spawnActor(a, kActors[a].car, kActors[a].seat, kActors[a].appearance, kActors[a].aimSkill);

  Sequence* sequence = play(kPortSequence, [this] { portEnd(); }, true);
  if (!sequence) return;
  sequence->keepPage = true;
  bindPortCallbacks(*this, *sequence);
  wait(kFadeInAfter, [this] { game->fade.in(kFadeFrames, nullptr); });
  wait(1, [this] { sceneStep(); });
}

// Timeline in ticks from the trigger. At 0, actor 3 steps out and walks. At 17, car 0 stops and
// actors 2 and 0 fire at each other. At 30, actor 5 fires at 1. At 35, actor 3 fires at 1. At 37,
// actor 1 fires at 3 and the player turns to face actor 2.
void DovA01::shootingBlock() {
  stepOut(3);
  walkTo(3, 7349494, -184238);
  wait(17, [this] {
    stopCar(0);
    stepOut(2);
    shootAt(2, 0);
    shootAt(0, 2);
    wait(20, [this] {
      const Pedestrians::Ped* gunman = actors[2].ped ? game->peds.find(actors[2].ped) : nullptr;
      if (!gunman) return;
      // Widened to 64 bits before subtracting, so the difference cannot overflow int32.
      const float dx = float(int64_t{gunman->body.pos[0]} - game->player.pos[0]);
      const float dy = float(int64_t{gunman->body.pos[1]} - game->player.pos[1]);
      game->player.setHeading(fixedpoint::headingTruncF(dx, dy));
    });
  });
  wait(30, [this] {
    stepOut(5);
    shootAt(5, 1);
  });
  wait(35, [this] {
    shootAt(3, 1);
    wait(2, [this] { shootAt(1, 3); });
  });
}

// Clears the scene, the flight leftovers and the landing shadow (prop 2). It stops the sequence
// and starts the intro movie 15 ticks later.
void DovA01::portEnd() {
  endScene();
  flightTeardown();
  endScene();
  game->removeScriptProp(2);
  game->stopSequence();
  cutsceneModeOn();
  barsIn();
  wait(kIntroAfter, [this] { startIntro(); });
}
