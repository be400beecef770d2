// A car ploughing through a row of bins, under the loose props' own tick
// and drawing: the bins are knocked loose,
// fly ahead and to the sides, and are drawn where their bodies are. Frames
// go to build/screenshots/props_plough_*.png.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <memory>
#include <string>
#include <vector>

#include "effects/propdynamics.h"
#include "engine/os_sdl.h"
#include "engine/pak.h"
#include "game/game.h"
#include "engine/lookups.h"
#include "testkit/gl_env.h"
#include "testkit/mg_writer.h"
#include "testkit/prop_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "testkit/vehicle_model_writer.h"
#include "testkit/world_bin_writer.h"
#include "vehicles/vehicle.h"

using testkit::SyntheticCity;

namespace {

// U is the fixed-point scale of one world unit, so float positions are multiplied by it before
// they reach the collision, prop and vehicle code; for example, 1.5 units becomes 6144.
constexpr int32_t U = 4096;
// kBin is the first prop type, the one with a behaviour and a box shape. kCarBox is the second
// type, which has no shapes and is used only as the car's drawn body.
constexpr uint16_t kBin = 0, kCarBox = 1;

// An unlit box of the given half sizes standing on its origin.
testkit::Bytes boxModel(float hx, float hy, float h, uint16_t texture) {
  testkit::MgWriter m;
  m.vertexScale = 1.0f / 256.0f;
  // The bounds are in U while the vertices are int16 at 256 per unit, which is why vertexScale is
  // 1/256. For hx 0.5, the bound is -2048 and the vertex x is -128.
  m.bounds = {int32_t(-hx * U), int32_t(-hy * U), 0, int32_t(hx * U), int32_t(hy * U), int32_t(h * U)};
  auto v = [](float x, float y, float z) {
    return testkit::MgVertex{{int16_t(x * 256), int16_t(y * 256), int16_t(z * 256)}, {0, 0, 32767}, {0, 0}};
  };
  // Four sides and the top, each a strip of two triangles.
  m.vertices = {v(-hx, -hy, 0), v(hx, -hy, 0), v(-hx, -hy, h), v(hx, -hy, h),
                v(hx, -hy, 0),  v(hx, hy, 0),  v(hx, -hy, h),  v(hx, hy, h),
                v(hx, hy, 0),   v(-hx, hy, 0), v(hx, hy, h),   v(-hx, hy, h),
                v(-hx, hy, 0),  v(-hx, -hy, 0), v(-hx, hy, h), v(-hx, -hy, h),
                v(-hx, -hy, h), v(hx, -hy, h), v(-hx, hy, h),  v(hx, hy, h)};
  // Five strips of four vertices use up the twenty vertices above in order, so each face's four
  // corners must stay together and in strip order.
  for (int s = 0; s < 5; ++s) m.strips.push_back({.texture = texture, .vertexCount = 4, .flags = 0x10});
  return m.bytes();
}

void saveFrame(const std::string& name) {
  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / name));
}

struct PloughRun {
  // The pak must be written and opened before props.load reads it, and the props must be loaded
  // before collision.propLibrary points at them.
  PloughRun() {
    testkit::PropTables t;
    t.types = {{.model = testkit::PropTables::kFirstModelEntry,
                .behaviour = 0,
                .shapes = {testkit::PropShapeRec::box(0, 0, U / 2, U / 2, U / 2, U / 2)}},
               {.model = testkit::PropTables::kFirstModelEntry + 1, .shapes = {}}};
    t.behaviours = {{.smashKind = 11, .health = 50, .mass = 2048, .scaleA = 7 * U, .scaleB = U / 2}};
    testkit::prop_pak(t, {boxModel(0.5f, 0.5f, 1.0f, SyntheticCity::kPostTexture),
                          boxModel(1.0f, 2.2f, 1.4f, SyntheticCity::kGrassTexture)})
        .write(dir.path() / "game.pak");
    EXPECT_TRUE(pak.open((dir.path() / "game.pak").string()));
    game = std::make_unique<Game>();
    EXPECT_TRUE(game->props.load(pak));

    // A row of bins across the block's middle, in the cells around it.
    const auto c = SyntheticCity::blockCentre(0, 0);
    cx = c[0];
    cy = c[1];
    std::vector<testkit::WorldCell> cells;
    int ox = 0, oy = 0;
    // A 3x3 block of cells is built around the cell holding the block centre, so bins placed a few
    // units off the centre still have a cell to live in.
    Collision::cellOfPos(int32_t(cx * U), int32_t(cy * U), ox, oy);
    for (int x = ox - 1; x <= ox + 1; ++x)
      for (int y = oy - 1; y <= oy + 1; ++y) {
        testkit::WorldCell cell;
        cell.cx = x;
        cell.cy = y;
        cell.ground = testkit::world_ground(1);
        cells.push_back(cell);
      }
    for (int k = 0; k < 8; ++k) {
      // The bins cycle through three columns 1.5 units apart and step 2 units along y. k=0 is at
      // (cx-1.5, cy-4), k=4 at (cx, cy+4) and k=7 at (cx, cy+10).
      const float x = cx - 1.5f + float(k % 3) * 1.5f, y = cy - 4.0f + float(k) * 2.0f;
      int px = 0, py = 0;
      Collision::cellOfPos(int32_t(x * U), int32_t(y * U), px, py);
      // A bin whose cell is not one of the nine built cells is not added at all.
      for (auto& cell : cells)
        if (cell.cx == px && cell.cy == py)
          cell.props.push_back({.type = kBin, .x = int32_t(x * U), .y = int32_t(y * U), .z = 0});
    }
    game->collision.data = testkit::world_bin(cells, 14000);
    game->collision.propLibrary = &game->props;
    game->focusOverride = true;
    game->focusPoint[0] = int32_t(cx * U);
    game->focusPoint[1] = int32_t(cy * U);

    std::vector<VehicleInfo> infos;
    EXPECT_TRUE(ParseVehicleInfos(
        testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}), infos));
    // The car starts 16 units short of the centre, half a unit up, and 12 units before the first
    // bin at cy-4.
    const int at[3] = {int32_t(cx * U), int32_t((cy - 16) * U), U / 2};
    game->vehicles.emplace_back();
    Vehicle& car = game->vehicles.back();
    car.init(infos.at(0), 0, at, 0, 0);
    // Physics is switched on before the velocity is set, and the car is then pushed at 18 units
    // along +y, straight up the row.
    car.setToPhysics(true);
    car.vel[1] = 18 * U;

  }

  // The static props still in place, the loose ones and the car.
  void drawScene() {
    int ox = 0, oy = 0;
    Collision::cellOfPos(int32_t(cx * U), int32_t(cy * U), ox, oy);
    // Only props with state 0 are drawn from the static set. Knocked props are drawn by render
    // from their bodies, so each bin appears once.
    for (int x = ox - 1; x <= ox + 1; ++x)
      for (int y = oy - 1; y <= oy + 1; ++y)
        if (const auto* props = game->collision.props(x, y))
          for (const Collision::Prop& prop : *props)
            if (prop.state == 0) game->props.draw(prop);
    game->propDynamics.render(*game);
    float m[16];
    game->vehicles[0].modelMatrix(m);
    // m[14] is the z translation of the column-major matrix.
    m[14] -= 0.5f;  // the box stands on its origin
    PropLibrary::drawModel(game->props.model(kCarBox), m);
  }

  void tick() {
    Vehicle& car = game->vehicles[0];
    // The car moves first, then impacts are found from its new position, then the loose bodies
    // advance, so a bin reacts in the same tick it is hit.
    car.integrateStep(4096);
    game->propDynamics.checkImpacts(*game);
    game->propDynamics.update(*game);
  }

  // From behind and to the right of the row, over a plain ground.
  void frame(const std::string& name) {
    const int w = OS_ScreenGetWidth(), h = OS_ScreenGetHeight();
    glViewport(0, 0, w, h);
    glClearColor(0.3f, 0.55f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // This gives a 30-degree half angle vertically, so top is about 0.289; right scales it by the
    // aspect, for example 0.385 at 800x600.
    const double near = 0.5, top = near * std::tan(30.0 * std::numbers::pi / 180.0), right = top * w / h;
    glFrustum(-right, right, -top, top, near, 500.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    lookAt({cx + 10.0f, cy - 18.0f, 12.0f}, {cx, cy + 2.0f, 0.0f});
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glColor3ub(120, 80, 40);
    glBegin(GL_QUADS);
    // The ground quad is 200 units square and sits 0.02 below z=0, so it does not fight in depth
    // with bin bottoms at z=0.
    glVertex3f(cx - 100, cy - 100, -0.02f);
    glVertex3f(cx + 100, cy - 100, -0.02f);
    glVertex3f(cx + 100, cy + 100, -0.02f);
    glVertex3f(cx - 100, cy + 100, -0.02f);
    glEnd();
    glColor3ub(255, 255, 255);
    drawScene();
    // GL errors are checked before the save, so a frame that drew with an error still fails the
    // test.
    EXPECT_EQ(testkit::gl_errors(), "");
    saveFrame(name);
  }

  // This builds a view matrix with +z as up. The view direction must not be vertical, or s has
  // zero length and the normalisation divides by zero.
  static void lookAt(std::array<float, 3> eye, std::array<float, 3> at) {
    auto normalised = [](std::array<float, 3> v) {
      const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      return std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    auto cross = [](std::array<float, 3> a, std::array<float, 3> b) {
      return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto f = normalised({at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]});
    const auto s = normalised(cross(f, {0, 0, 1}));
    const auto u = cross(s, f);
    // Laid out column-major, this makes s, u and -f the rows of the rotation, which turns world
    // axes into eye axes.
    const float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    glMultMatrixf(m);
    // The translation is multiplied after the rotation, so it is applied to vertices first and
    // moves the eye to the origin before rotating.
    glTranslatef(-eye[0], -eye[1], -eye[2]);
  }

  testkit::TempDir dir;
  Pak pak;
  std::unique_ptr<Game> game;
  float cx = 0, cy = 0;
};

}  // namespace

TEST(LoosePropsGl, CarPloughsThroughARowOfBins) {
  PloughRun run;
  run.frame("props_plough_0.png");
  // Ninety ticks with a frame at 0, 30, 60 and 90 give four images.
  for (int t = 1; t <= 90; ++t) {
    run.tick();
    if (t % 30 == 0) run.frame("props_plough_" + std::to_string(t) + ".png");
  }
  const PropDynamics& dyn = run.game->propDynamics;
  // At least four of the eight bins must have come loose.
  EXPECT_GE(dyn.loose.size(), 4u);
  for (const PropDynamics::Loose& l : dyn.loose) {
    SCOPED_TRACE(l.index);
    EXPECT_TRUE(l.knockedLoose);
    EXPECT_GT(l.body.pos[2], -U / 2) << "above the ground";
    // A state of 1 on the static copy means it is hidden while the loose body stands in for it.
    EXPECT_EQ(run.game->collision.props(l.cellX, l.cellY)->at(size_t(l.index)).state, 1) << "static copy hidden";
  }
  // The car's y velocity must end below its starting 18 units.
  EXPECT_LT(run.game->vehicles[0].vel[1], 18 * U) << "the bins slow the car";
}
