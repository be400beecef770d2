// Traffic in the synthetic city under the game's own tick and frame: a car
// follows a ring of roads, queues behind a parked car, waits at a signal for
// its phase, and a car knocked off its rail out of sight drives back to the
// road and is put on its rail again. Frames go to build/screenshots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "combat/targeting.h"
#include "population/traffic.h"
#include "road_plot.h"
#include "testkit/city_traffic.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_env.h"
#include "testkit/png_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "testkit/vehicle_mesh_writer.h"

namespace {

constexpr int32_t kUnit = 4096;
constexpr int kCar = 0;         // the synthetic city's first vehicle model
constexpr int kCitizen = 1;     // population type of an ordinary driver
constexpr int16_t kNorth = 0;   // heading of a car facing +y
constexpr int kPaint = 0;       // the box car's first paint texture

double units(int32_t v) { return v / double(kUnit); }

// One-way roads, in units (x right, y up), over the lit centre block and
// the grass and black blocks west and north of it:
//   n0 (0, -40) → n1 (0, 40), a signal → n2 (30, 40) → n3 (30, -40)
//     → s1 (20, -40) → s2 (10, -40) → n0
//   n1 → n4 (-30, 40) → n5 (-30, -40) → n0
// The south road runs straight through s1 and s2.
struct Ring {
  testkit::RoadGraph graph;
  int n0, n1, n2, n3, n4, n5, s1, s2;
  Ring() {
    n0 = graph.node(0, -40, 0);
    n1 = graph.node(0, 40, 0, RoadNetwork::kSignal);
    n2 = graph.node(30, 40, 0);
    n3 = graph.node(30, -40, 0);
    n4 = graph.node(-30, 40, 0);
    n5 = graph.node(-30, -40, 0);
    s1 = graph.node(20, -40, 0);
    s2 = graph.node(10, -40, 0);
    graph.link(n0, n1).link(n1, n2).link(n2, n3).link(n3, s1).link(s1, s2).link(s2, n0);
    graph.link(n1, n4).link(n4, n5).link(n5, n0);
  }
};

class CityTrafficRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    testkit::SyntheticCity().addTo(folder);
    // Every road keeps its car in lane 0.
    testkit::GameplayTablesData tables = testkit::GameplayTablesData::sample();
    tables.laneTableA.fill(0);
    tables.laneTableB.fill(0);
    folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(tables));
    testkit::CityTraffic(Ring().graph).addTo(folder);
    folder.write();
    Game& game = TheGame();
    // Inside the ring, facing north.
    game.player.pos[0] = 15 * kUnit;
    game.player.pos[1] = -15 * kUnit;
    game.holdLoadingScreen = false;
    ready_ = game.init(folder.dir(), "");
    // The synthetic models all name entry 0, which holds no mesh: every car
    // is drawn as the test kit's box car.
    testkit::VehicleMesh mesh;
    mesh.paintTexture[0] = mesh.paintTexture[1] = testkit::SyntheticCity::kPostTexture;
    mesh.burntTexture = testkit::SyntheticCity::kBlackTexture;
    mesh.doorTexture = testkit::SyntheticCity::kPostTexture;
    mesh.lampTexture = testkit::SyntheticCity::kFxTexture;
    auto model = std::make_unique<Model>();
    ready_ = ready_ && model->parse(mesh.writer().bytes());
    game.carModelCache[0] = std::move(model);
  }
  static void TearDownTestSuite() { TheGame().shutdown(); }

  void SetUp() override { ASSERT_TRUE(ready_); }

  // A traffic car with its driver on the link a → b at a 4.12 fraction, as
  // the traffic generation makes one.
  Vehicle& railCar(int a, int b, int fraction) {
    int32_t pos[3] = {};
    game.roads.pos(a, pos);
    const int index = game.spawnCar(kCar, pos, kNorth, kPaint);
    EXPECT_GE(index, 0);
    Vehicle& vehicle = game.vehicles[size_t(index)];
    vehicle.ambient = 1;
    vehicle.engineOn = 1;
    vehicle.setToPhysics(false);
    Traffic::Driver driver;
    driver.lastTick = int32_t(game.tickCount);
    driver.spline.set(game.roads, a, b, fraction, 0, 1, false, int(vehicle.id & 0xFF));
    int32_t at[2], dir[2];
    driver.spline.getPosAndDir(game.roads, at, dir);
    vehicle.placeOnRail(at[0], at[1], 0, dir, driver.speed);
    const ZoneManager::PopulationInfo& profile = game.traffic.zoneOrDefault(at[0], at[1], false);
    EXPECT_TRUE(game.peds.createDriver(game, vehicle, kCitizen, profile, -1));
    game.traffic.drivers[vehicle.id] = driver;
    return vehicle;
  }

  Vehicle* byId(uint32_t id) {
    for (Vehicle& v : game.vehicles)
      if (v.id == id) return &v;
    return nullptr;
  }

  // A frame from the free camera high over the south of the ring, looking
  // north and down at the whole ring; the ticks keep the game's camera.
  void setFreeCamera() {
    game.freeCamOn = true;
    game.freeCam.position[0] = 0;
    game.freeCam.position[1] = -45;
    game.freeCam.position[2] = 95;
    game.freeCam.setYawPitch(0, -70);
  }
  void frame(const char* name) {
    setFreeCamera();
    game.render(OS_ScreenGetWidth(), OS_ScreenGetHeight());
    game.freeCamOn = false;
    EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), testkit::screenshots_dir() / name));
  }

  Game& game = TheGame();
  static inline bool ready_ = false;
};

// The distance in units from a point to the nearest road link.
double offRoad(const RoadNetwork& net, const int32_t pos[3]) {
  double best = 1e9;
  const double px = units(pos[0]), py = units(pos[1]);
  for (size_t a = 0; a < net.nodes.size(); ++a)
    for (int l = 0; l < net.linkCount(int(a)); ++l) {
      int pa[2], pb[2];
      net.pos2d(int(a), pa);
      net.pos2d(net.linkTarget(int(a), l), pb);
      const double ax = units(pa[0]), ay = units(pa[1]), dx = units(pb[0]) - ax, dy = units(pb[1]) - ay;
      const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      best = std::min(best, std::hypot(px - ax - t * dx, py - ay - t * dy));
    }
  return best;
}

TEST_F(CityTrafficRun, FollowsTheRoadsQueuesWaitsAtTheSignalAndSnapsBackUnseen) {
  const Ring ring;
  game.tickCount = 200;
  const uint32_t a = railCar(ring.n0, ring.n1, 410).id;  // (0, -32), northbound
  const int32_t parkedAt[3] = {0, 20 * kUnit, 0};
  ASSERT_GE(game.spawnCar(kCar, parkedAt, kNorth, kPaint), 0);
  const uint32_t parked = game.vehicles.back().id;
  // Knocked 6 units off the south road, behind the camera, and left to
  // the physics.
  Vehicle& knocked = railCar(ring.n3, ring.s1, 2048);  // (25, -40), westbound
  const uint32_t c = knocked.id;
  knocked.pos[1] -= 6 * kUnit;
  knocked.setToPhysics(true);

  RoadPlot plot(-40, -50, 90, 4);
  plot.roads(game.roads);
  double worstOnRail = 0;        // the farthest a car on its rail came from a road
  uint32_t snapped = 0;          // the tick the knocked car was put back on its rail
  int visibilityAtSnap = -1;
  double farthestOff = 0;        // the knocked car's farthest distance from the road
  const auto run = [&](uint32_t until) {
    while (game.tickCount < until) {
      game.tick();
      for (const uint32_t id : {a, c}) {
        const Vehicle* car = byId(id);
        ASSERT_NE(car, nullptr) << id << " at tick " << game.tickCount;
        const Traffic::Driver& d = game.traffic.drivers.at(id);
        if (d.offRail) {
          farthestOff = std::max(farthestOff, offRoad(game.roads, car->pos));
        } else {
          worstOnRail = std::max(worstOnRail, offRoad(game.roads, car->pos));
          if (id == c && snapped == 0) {
            snapped = game.tickCount;
            visibilityAtSnap = car->visibility;
          }
        }
        if (game.tickCount % 4 == 0)
          plot.dot(units(car->pos[0]), units(car->pos[1]), id == a ? std::array<uint8_t, 3>{0, 0, 220}
                                                                   : std::array<uint8_t, 3>{220, 0, 0});
      }
    }
  };

  // Up the west road on the rail, and stopped behind the parked car with
  // a gap shorter than 8 units.
  run(440);
  const Vehicle& car = *byId(a);
  const Vehicle& parkedCar = *byId(parked);
  EXPECT_EQ(game.traffic.drivers.at(a).speed, 0);
  EXPECT_LT(std::abs(units(car.pos[0])), 1.0);
  const double gap = units(parkedCar.pos[1] - parkedCar.halfExt[1]) - units(car.pos[1] + car.halfExt[1]);
  EXPECT_GT(gap, 0.0);
  EXPECT_LT(gap, 8.0);
  const int32_t queued = car.pos[1];
  run(460);
  EXPECT_EQ(byId(a)->pos[1], queued);
  frame("traffic_city_queue.png");

  // The knocked car drove back to the road under the physics and, unseen,
  // was put back on its rail, in its lane of the south road.
  EXPECT_GT(farthestOff, 5.0);
  EXPECT_GT(snapped, 200u);
  EXPECT_LT(visibilityAtSnap, 255);

  // The parked car is taken away: on to the signal, held while the
  // east-west approaches have their turn (phases 384..1023 of 1024 ticks).
  for (size_t i = 0; i < game.vehicles.size(); ++i)
    if (game.vehicles[i].id == parked) game.removeCar(int(i));
  run(680);
  const double stop = game.roads.meta(ring.n1).width + 5;
  EXPECT_EQ(game.traffic.drivers.at(a).speed, 0);
  const double shortOfStop = 40 - stop - units(byId(a)->pos[1]);
  EXPECT_GE(shortOfStop, 0.0);
  EXPECT_LE(shortOfStop, 8.0);
  const int32_t waiting = byId(a)->pos[1];
  run(1020);
  EXPECT_EQ(byId(a)->pos[1], waiting);
  frame("traffic_city_signal.png");

  // Released at 1024: through the junction.
  run(1100);
  EXPECT_GT(game.traffic.drivers.at(a).speed, 0);
  EXPECT_GT(units(byId(a)->pos[1]), units(waiting) + 5);
  frame("traffic_city_released.png");
  plot.save(testkit::screenshots_dir() / "traffic_city_tracks.png");

  // Locked onto by the player's aim, the car carries the reticle in the
  // frame: this pak names no reticle texture, so a plain square in the
  // green of full health, around the car.
  game.targeting.lock = game.targeting.target = {PlayerTargeting::kVehicle, a};
  frame("traffic_city_reticle.png");
  const float beside[3] = {float(units(byId(a)->pos[0])) + 2.5f, float(units(byId(a)->pos[1])), 0.5f};
  float screen[2];
  setFreeCamera();
  ASSERT_TRUE(game.worldToScreen(beside, OS_ScreenGetWidth(), OS_ScreenGetHeight(), screen));
  game.freeCamOn = false;
  const testkit::Rgba mark = testkit::gl_read_pixel(int(screen[0]), int(screen[1]));
  EXPECT_LT(mark.r, 20) << mark;
  EXPECT_GT(mark.g, 230) << mark;
  game.targeting.reset();

  // Every car on its rail kept to the roads (the curves at the corners cut
  // them by a few units).
  EXPECT_LT(worstOnRail, 4.0);
}

}  // namespace
