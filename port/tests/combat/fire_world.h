// The game set up for the fire, flamethrower and water-jet tests: no fire,
// ped, vehicle or emitter, the player standing far away, and one collision
// cell (70, 50) covering [0, 50) x [0, 50) units whose ground is land, or
// open water where asked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/sound.h"
#include "effects/particles.h"
#include "game/game.h"
#include "base/random.h"
#include "testkit/sound_bank_writer.h"
#include "testkit/world_bin_writer.h"

namespace firetest {

constexpr int32_t U = 4096;

inline int32_t u(double units) { return int32_t(units * U); }

// Land everywhere in the cell but from x = 25 units on, which is sea when
// `sea` is set.
inline std::vector<uint8_t> cellData(bool sea, std::vector<testkit::WorldBox> boxes = {}) {
  testkit::WorldCell c;
  c.cx = 70;
  c.cy = 50;
  c.boxes = std::move(boxes);
  auto ground = testkit::world_ground(1);
  if (sea) {
    for (int gx = 20; gx < 40; ++gx)
      for (int gy = 0; gy < 40; ++gy) testkit::world_ground_set(ground, gx, gy, 0);
  }
  c.ground = ground;
  return testkit::world_bin({c}, 14000);
}

inline Game& freshGame(bool sea = false, std::vector<testkit::WorldBox> boxes = {}) {
  Game& game = TheGame();
  game.fires = Fires{};
  TheParticles().emitters.clear();
  game.peds.peds.clear();
  game.vehicles.clear();
  game.vehicleInfos.clear();
  game.player = Player{};
  game.playerVehicle = -1;
  game.tickCount = 0;
  game.focusOverride = true;
  game.focusPoint[0] = game.focusPoint[1] = game.focusPoint[2] = 0;
  game.wanted.level = 0;
  game.collision.cells.clear();
  game.collision.data = cellData(sea, std::move(boxes));
  RandInit(1);
  return game;
}

// A ped on foot standing at a point (units).
inline Pedestrians::Ped& addPed(Game& game, uint32_t key, double x, double y, double z = 0) {
  Pedestrians::Ped ped;
  ped.key = key;
  ped.body.pos[0] = u(x);
  ped.body.pos[1] = u(y);
  ped.body.pos[2] = u(z);
  game.peds.peds.push_back(ped);
  return game.peds.peds.back();
}

// The sound engine with a resident bank, so that looping script sounds get
// entities; off again at the end of the test.
struct SoundOn {
  SoundOn() {
    testkit::BankSample quiet;
    quiet.pcm = testkit::Bytes(64, 128);
    EXPECT_TRUE(TheSound().resident.parse(testkit::sound_bank_bin({quiet})));
    TheSound().scripts = {};
  }
  ~SoundOn() {
    TheSound().scripts = {};
    TheSound().resident.clear();
  }
};

}  // namespace firetest
