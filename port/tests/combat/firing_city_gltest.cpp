// A capture run in the synthetic city under the game's own tick and frame:
// the player holds fire on a pedestrian and then on a car, the shots hurt
// both, and the bullet traces and muzzle flashes are drawn. Frames go to
// build/screenshots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/os_sdl.h"
#include "firing_scene.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"

namespace {

using firingscene::kUnit;

class CityFiring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    testkit::SyntheticCity().addTo(folder);
    folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
    folder.loose("weapon_tables.bin", testkit::weapon_tables_bin(firingscene::arsenal()));
    folder.loose("wanted_tables.bin", testkit::wanted_tables_bin(testkit::WantedTablesData::sample()));
    folder.write();
    Game& game = TheGame();
    const auto centre = testkit::SyntheticCity::blockCentre(0, 0);
    game.player.pos[0] = int32_t(centre[0] * kUnit);
    game.player.pos[1] = int32_t(centre[1] * kUnit);
    game.holdLoadingScreen = false;
    ready_ = game.init(folder.dir(), "");
  }
  static void TearDownTestSuite() { TheGame().shutdown(); }

  void SetUp() override { ASSERT_TRUE(ready_); }

  // A point ahead (+y) and to the side (+x) of the player, in units.
  void at(double x, double y, int32_t out[3]) const {
    out[0] = game.player.pos[0] + int32_t(x * kUnit);
    out[1] = game.player.pos[1] + int32_t(y * kUnit);
    out[2] = game.player.pos[2];
  }

  void frame(const char* name) {
    game.render(OS_ScreenGetWidth(), OS_ScreenGetHeight());
    const testkit::GlImage image = testkit::gl_read_screen();
    EXPECT_TRUE(testkit::save_png(image, testkit::screenshots_dir() / name));
    shot = image;
  }

  // The same tick seen from above and behind the player's right shoulder.
  void raisedFrame(const char* name, float ahead = 7) {
    const float p[3] = {game.player.pos[0] / 4096.0f, game.player.pos[1] / 4096.0f, game.player.pos[2] / 4096.0f};
    game.freeCam.position[0] = p[0] + 5;
    game.freeCam.position[1] = p[1] - 5;
    game.freeCam.position[2] = p[2] + 12 + ahead;
    const float target[3] = {p[0], p[1] + ahead, p[2] + 2};
    game.freeCam.lookAt(target);
    game.freeCamOn = true;
    frame(name);
    game.freeCamOn = false;
  }

  // Pixels of the bullet traces' orange (1, 21/31, 11/31).
  int traceish() const {
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        const testkit::Rgba c = shot.at(x, y);
        n += testkit::near(c, {255, 173, 90, 255}, 12);
      }
    return n;
  }

  // Ticks with fire held until `done` or the limit; true when done.
  template <typename Done>
  bool holdFire(int limit, Done done) {
    game.scripted = true;
    game.scriptFire = 1;
    for (int t = 0; t < limit; ++t) {
      game.tick();
      if (done()) return true;
    }
    return false;
  }

  Game& game = TheGame();
  testkit::GlImage shot;
  static inline bool ready_ = false;
};

TEST_F(CityFiring, ShootsAPedAndACarAndDrawsTracesAndFlashes) {
  game.weapons.give(5, 200, true);
  ASSERT_EQ(game.weapons.currentType(), 5);
  game.player.setHeading(0);  // facing +y

  Pedestrians::Ped ped;
  ped.key = 70001;
  at(0, 9, ped.body.pos);
  game.peds.peds.push_back(ped);
  const int ammo = game.weapons.current()->ammo;

  // The first shot: its trace and flash are in the frame of that tick.
  ASSERT_TRUE(holdFire(5, [&] { return game.weapons.current()->ammo < ammo; }));
  EXPECT_EQ(game.bulletTraces.liveCount(), 1);
  EXPECT_EQ(TheMuzzleFlashes().count, 1);
  frame("firing_city_ped_shot.png");
  EXPECT_GT(traceish(), 20);
  raisedFrame("firing_city_ped_shot_above.png");
  EXPECT_GT(traceish(), 20);
  const Pedestrians::Ped* hit = game.peds.find(70001);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->body.health, 127 - 20);
  // Shooting a bystander is a crime: it adds to the wanted rating.
  EXPECT_GT(game.wanted.rating, 0u);

  ASSERT_TRUE(holdFire(120, [&] {
    const Pedestrians::Ped* p = game.peds.find(70001);
    return !p || p->body.dead || p->deathTicks >= 0;
  }));
  game.scriptFire = 0;
  for (int t = 0; t < 10; ++t) game.tick();

  // Then a car ahead; the aim turns to it and the shots dent it.
  int32_t carAt[3];
  at(1, 16, carAt);
  const int index = game.spawnCar(0, carAt, 0, -1);
  ASSERT_GE(index, 0);
  const uint32_t carId = game.vehicles[size_t(index)].id;
  const auto health = [&] {
    const Vehicle* v = Pedestrians::vehicleById(game, carId);
    return v ? int(v->health) : -1;
  };
  const int before = health();
  ASSERT_TRUE(holdFire(200, [&] { return health() >= 0 && health() <= before - 3 * (20 >> 2); }));
  frame("firing_city_car_shot.png");
  raisedFrame("firing_city_car_shot_above.png", 14);
  EXPECT_GT(game.bulletTraces.liveCount(), 0);
  game.scriptFire = 0;

  // A grenade charged to full power shows its arc ahead of the player.
  ASSERT_TRUE(game.weapons.give(20, 5, true));
  ASSERT_EQ(game.weapons.special, 8);
  game.scriptThrow[0] = 1;
  for (int t = 0; t < 20; ++t) game.tick();
  EXPECT_EQ(Weapons_ThrowPower(), 128);
  raisedFrame("firing_city_throw_arc.png");
  game.scriptThrow[0] = 0;
  game.tick();
  EXPECT_EQ(Weapons_ThrowPower(), -1);
  EXPECT_EQ(game.player.throwPower, 128);
  game.scripted = false;
}

}  // namespace
