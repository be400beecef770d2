// The world renderer on a hidden GL window: building and uploading one
// block, the GL calls of a frame over 25 loaded blocks (counted through
// epoxy's dispatch pointers, not timed), and streaming across the city with
// the in-play budget of two blocks per call.
//
// Needs a display (e.g. xvfb-run); without one every benchmark reports the
// error and skips.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/os_sdl.h"
#include "testkit/data_folder.h"
#include "testkit/mg_writer.h"
#include "testkit/pak_writer.h"
#include "testkit/png_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/texture_writer.h"
#include "testkit/world_writer.h"
#include "world/worldrenderer.h"

namespace {

// The size of the hidden window, passed again to every render call.
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kSide = 9;  // a 9 x 9 district of dense blocks
// The district's lower corner in block coordinates: blocks x 25..33 and y 16..24 are filled, so
// the centre block is (29, 20).
constexpr int kFirstX = 25, kFirstY = 16;
// Each block holds 50 instances, each with its own model, spread round-robin over its four lists.
constexpr int kInstances = 50;
// Each model has 10 strips of 8 vertices; 8 strip vertices give 6 triangles, so a block builds 50
// * 10 * 6 * 3 = 9000 vertices.
constexpr int kStrips = 10;
constexpr int kStripLength = 8;
constexpr int kTextures = 16;
// Strips use texture ids 2 to 17, and the grid's block entries start at 18, after them, in the
// order districtDir adds entries.
constexpr uint16_t kFirstTexture = 2;

// Set once in main from Host_Init; each benchmark skips with an error when it is false.
bool g_haveGl = false;

// ------------------------------------------------------------ GL call counting

std::map<std::string, long> g_calls;

// Only declared; the partial specialisation below matches a function-pointer type, so Slot is the
// address of an epoxy dispatch pointer and F its type.
template <auto Slot, typename F>
struct Counted;

template <auto Slot, typename R, typename... A>
struct Counted<Slot, R (*)(A...)> {
  // Each instantiation has its own real and name, so every counted GL function gets its own
  // wrapper.
  static inline R (*real)(A...) = nullptr;
  static inline const char* name = "";
  // Stands in for the GL function: it bumps the count under its name, then forwards the same
  // arguments to the saved pointer.
  static R call(A... a) {
    ++g_calls[name];
    return real(a...);
  }
  static void install(const char* n) {
    name = n;
    real = *Slot;
    *Slot = &call;
  }
  // Puts the saved pointer back; GlCallCount's destructor calls it once for each install.
  static void remove() { *Slot = real; }
};

// The 32 counted entry points; applying one list to both ZOQ_INSTALL and ZOQ_REMOVE keeps installs
// and removals matched. Other GL calls are not counted.
#define ZOQ_COUNTED_GL(X)                                                                                             \
  X(glViewport)                                                                                                       \
  X(glClearColor) X(glClear) X(glMatrixMode) X(glLoadIdentity) X(glFrustum) X(glLoadMatrixf) X(glLightfv)             \
      X(glLightModelfv) X(glLightModeli) X(glColorMaterial) X(glEnable) X(glDisable) X(glDepthFunc) X(glCullFace)     \
          X(glAlphaFunc) X(glPolygonMode) X(glEnableClientState) X(glDisableClientState) X(glBindBuffer)              \
              X(glVertexPointer) X(glNormalPointer) X(glTexCoordPointer) X(glBindTexture) X(glDepthMask) X(glColor4f) \
                  X(glDrawArrays) X(glBlendFunc) X(glBegin) X(glEnd) X(glTexCoord2f) X(glVertex3f)

// epoxy_fn is the dispatch pointer behind the GL name; its address picks the instantiation and #fn
// is the key in g_calls.
#define ZOQ_INSTALL(fn) Counted<&epoxy_##fn, decltype(epoxy_##fn)>::install(#fn);
#define ZOQ_REMOVE(fn) Counted<&epoxy_##fn, decltype(epoxy_##fn)>::remove();

// Counts the GL calls made while it lives. Every function must have been
// called once before (epoxy resolves a pointer on its first call).
struct GlCallCount {
  GlCallCount() {
    // Starts from zero, so total() covers only calls made while this object lives.
    g_calls.clear();
    ZOQ_COUNTED_GL(ZOQ_INSTALL)
  }
  // Once the real pointers are back, later frames run uncounted.
  ~GlCallCount() { ZOQ_COUNTED_GL(ZOQ_REMOVE) }
  long total() const {
    long n = 0;
    // Functions never called have no entry and add nothing.
    for (const auto& [name, count] : g_calls) n += count;
    return n;
  }
};

// ------------------------------------------------------------ the district

testkit::MgWriter dense_model(int i) {
  // Model i gets its own slab along x, from i * 4096 to i * 4096 + 4096; for example, i = 3 spans
  // 12288 to 16384.
  testkit::MgWriter m;
  m.bounds = {i * 4096, 0, 0, i * 4096 + 4096, 4096, 4096};
  m.vertexScale = 1.0f / 16;
  for (int s = 0; s < kStrips; ++s) {
    // Vertices zigzag: x steps 16 per vertex, y alternates by 64, and z rises 16 per strip. Models
    // sit on a 10-wide grid 160 apart, so i = 23 starts at x 480, y 320.
    for (int v = 0; v < kStripLength; ++v)
      m.vertices.push_back({{int16_t((i % 10) * 160 + v * 16), int16_t((i / 10) * 160 + (v & 1) * 64), int16_t(s * 16)},
                            {0, 0, 32767},
                            {int16_t(v * 256), int16_t((v & 1) * 2048)}});
    // The texture cycles with (i + s) % 16, so neighbouring strips differ. Strips 0, 3, 6 and 9
    // get flags 0x09 and the rest get 0x01.
    m.strips.push_back({.texture = uint16_t(kFirstTexture + (i + s) % kTextures),
                        .vertexCount = kStripLength,
                        .flags = uint8_t(s % 3 == 0 ? 0x09 : 0x01)});
  }
  return m;
}

testkit::Bytes dense_block(int bx, int by) {
  testkit::WorldBlockWriter b;
  float cx, cy;
  WorldMap::blockCentre(bx, by, &cx, &cy);
  // Puts the block origin 60 units below its centre on x and y, in 4096ths; a centre at (100, 200)
  // gives (163840, 573440).
  b.translation = {int32_t((cx - 60) * 4096), int32_t((cy - 60) * 4096), 0};
  // The key by * 59 + bx differs for every block here, since bx stays below 59. Light classes
  // cycle 0 to 2, and model ids 1000 to 1049 repeat in every block.
  for (int i = 0; i < kInstances; ++i)
    b.lists[i % 4].instances.push_back({.key = uint16_t(by * 59 + bx),
                                        .lightClass = uint8_t(i % 3),
                                        .modelId = uint32_t(1000 + i),
                                        .model = b.add_model(dense_model(i))});
  return b.bytes();
}

const std::string& districtDir() {
  static testkit::DataFolder folder;
  // Built once, on the first call, and both statics live until exit, so every benchmark uses the
  // same folder.
  static const std::string dir = [] {
    testkit::PakWriter pak;
    pak.add_directory({});
    testkit::WorldGridData grid;
    grid.lowWaterModel = grid.highWaterModel = -1;
    // Block entries are numbered row by row, y outer and x inner, the same order in which the loop
    // further down adds them to the pak.
    uint16_t entry = uint16_t(kFirstTexture + kTextures);
    for (int y = kFirstY; y < kFirstY + kSide; ++y)
      for (int x = kFirstX; x < kFirstX + kSide; ++x) grid.block(x, y, entry++);
    pak.add(testkit::world_grid_entry(grid));
    for (int t = 0; t < kTextures; ++t) {
      testkit::Bytes rgba;
      // A 4 x 4 solid colour whose red rises and green falls with t.
      for (int p = 0; p < 16; ++p) rgba.insert(rgba.end(), {uint8_t(16 * t), uint8_t(255 - 16 * t), 128, 255});
      pak.add(testkit::texture_entry(4, 4, testkit::kTexturePng, testkit::rgba_png(4, 4, rgba)));
    }
    for (int y = kFirstY; y < kFirstY + kSide; ++y)
      for (int x = kFirstX; x < kFirstX + kSide; ++x) pak.add(dense_block(x, y));
    folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
    testkit::add_pak(folder, pak);
    folder.write();
    return folder.dir();
  }();
  return dir;
}

WorldRenderer& renderer() {
  static WorldRenderer r;
  // init runs once; a failure is remembered and every later call throws, so each benchmark reports
  // it.
  static const bool ready = r.init(districtDir());
  if (!ready) throw std::runtime_error("worldrenderer bench: the district does not open");
  return r;
}

void centreOf(int bx, int by, float& x, float& y) { WorldMap::blockCentre(bx, by, &x, &y); }

// Counts the buffers made through the GL ones.
class CountingBuffers final : public WorldBlockBuffers {
 public:
  // Only a zero handle counts as a new buffer; uploads into an existing handle are not counted.
  void upload(uint32_t& buffer, std::span<const WorldBlockMesh::Vertex> vertices) override {
    if (buffer == 0) ++made;
    // A temporary WorldGlBuffers for each call, so this class holds no GL state of its own.
    WorldGlBuffers().upload(buffer, vertices);
  }
  void destroy(uint32_t buffer) override { WorldGlBuffers().destroy(buffer); }
  long made = 0;
};

void BM_BuildAndUploadBlock(benchmark::State& state) {
  if (!g_haveGl) return state.SkipWithError("no GL context");
  WorldRenderer& r = renderer();
  const int bx = kFirstX + kSide / 2, by = kFirstY + kSide / 2;
  size_t draws = 0;
  for (auto _ : state) {
    // A fresh block each iteration, so build always starts with an empty mesh and no buffer.
    WorldRenderer::LoadedBlock block;
    block.x = bx;
    block.y = by;
    r.build(block);
    // The wait makes the timing include the driver completing the upload, not just queuing it.
    glFinish();
    // Freeing the buffer is kept out of the timing.
    state.PauseTiming();
    draws = block.mesh.draws.size();
    r.buffers->destroy(block.vertexBuffer);
    state.ResumeTiming();
  }
  // The next benchmark then streams into a renderer with no record of this built block.
  r.keyOwners.clear();  // the block was never loaded
  state.counters["draws"] = double(draws);
  // Computed from the model shape as 50 * 10 * 6 * 3 = 9000, not read back from the mesh.
  state.counters["vertices"] = double(kInstances * kStrips * (kStripLength - 2) * 3);
}

void BM_FrameOf25Blocks(benchmark::State& state) {
  if (!g_haveGl) return state.SkipWithError("no GL context");
  WorldRenderer& r = renderer();
  // Radius 2 around the centre block gives the 5 x 5 = 25 blocks of the name.
  r.streamRadius = 2;
  float x, y;
  centreOf(kFirstX + kSide / 2, kFirstY + kSide / 2, x, y);
  // Uses a budget of 64 per call and repeats until stream returns true, so the whole neighbourhood
  // is loaded before the camera is set.
  while (!r.stream(x, y, 64)) {
  }
  WorldCamera cam;
  // The camera sits 120 above the centre, pitched 60 degrees down, with the far plane at 1000.
  cam.position[0] = x, cam.position[1] = y, cam.position[2] = 120;
  cam.setYawPitch(0, -60);
  cam.farZ = 1000;
  r.render(cam, kWidth, kHeight);  // loads the textures, resolves every GL entry point
  long glCalls = 0, drawCalls = 0;
  {
    // Counting one frame outside the timed loop keeps the wrappers out of the timings.
    GlCallCount count;
    r.render(cam, kWidth, kHeight);
    glCalls = count.total();
    // Reads 0 if glDrawArrays was never called.
    drawCalls = g_calls["glDrawArrays"];
  }
  for (auto _ : state) {
    r.render(cam, kWidth, kHeight);
    glFinish();
  }
  const WorldRenderer::Stats s = r.stats();
  state.counters["blocks"] = double(s.blockCount);
  state.counters["draws"] = double(s.drawCount);
  state.counters["gl_calls"] = double(glCalls);
  state.counters["draw_calls"] = double(drawCalls);
}

// Walks the centre across the district and back, one block per call, with
// budget 2; fails when a call builds more.
void BM_StreamWalkWithBudget2(benchmark::State& state) {
  if (!g_haveGl) return state.SkipWithError("no GL context");
  WorldRenderer& r = renderer();
  // It lives on the stack, and r.buffers is restored before return so the static renderer never
  // keeps pointing at it.
  CountingBuffers counting;
  WorldBlockBuffers* saved = r.buffers;
  r.buffers = &counting;
  r.streamRadius = 2;
  long mostPerCall = 0, calls = 0, builds = 0;
  int step = 0;
  for (auto _ : state) {
    // along runs 0 to 17: steps 0 to 8 walk x from 25 to 33 and steps 9 to 17 walk back, so each
    // end block is visited twice in a row.
    const int along = step % (2 * kSide);
    const int bx = kFirstX + (along < kSide ? along : 2 * kSide - 1 - along);
    ++step;
    float x, y;
    centreOf(bx, kFirstY + kSide / 2, x, y);
    const long before = counting.made;
    r.stream(x, y, 2);
    glFinish();
    mostPerCall = std::max(mostPerCall, counting.made - before);
    builds += counting.made - before;
    ++calls;
  }
  r.buffers = saved;
  // Reported as an error so the run shows the budget was broken; the counters are still set.
  if (mostPerCall > 2) state.SkipWithError("a stream call built more than its budget");
  state.counters["most_built_per_call"] = double(mostPerCall);
  // The max with 1 avoids dividing by zero when the loop never ran.
  state.counters["built_per_call"] = double(builds) / double(std::max(calls, 1L));
}

}  // namespace

BENCHMARK(BM_BuildAndUploadBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOf25Blocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamWalkWithBudget2)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Set before Host_Init, so the window it opens is the hidden one.
  setenv("ZOQ_HEADLESS", "1", 1);
  g_haveGl = Host_Init("worldrenderer bench", kWidth, kHeight);
  if (!g_haveGl) std::fprintf(stderr, "worldrenderer bench: no GL window (run under xvfb-run)\n");
  // The benchmarks run even without GL, and each one skips itself with an error.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Shut down only what Host_Init opened.
  if (g_haveGl) Host_Shutdown();
  return 0;
}
