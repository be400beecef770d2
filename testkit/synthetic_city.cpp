/*
 * Builds the synthetic city's game.pak in memory and lays it into a data folder with the render
 * tables, the time cycle and the minigame, font and screen art. The constructor adds the pak
 * entries in a fixed order, and the entry constants of synthetic_city.h name the positions that
 * order produces. BlockBuilder builds each of the nine world blocks by turning block-space quads
 * into placed model instances. addTo writes the loose files and WAD entries first and the pak
 * last. MinimalGameFolder follows the same pattern with only a directory, a grid and empty
 * entries.
 */
#include "testkit/synthetic_city.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "testkit/game_tables_writer.h"
#include "testkit/gametext_fonts.h"
#include "testkit/mg_writer.h"
#include "testkit/minigame_art.h"
#include "testkit/ped_sprites_writer.h"
#include "testkit/screen_art.h"
#include "testkit/png_writer.h"
#include "testkit/texture_writer.h"
#include "testkit/vehicle_model_writer.h"
#include "testkit/world_writer.h"

namespace testkit {

namespace {

// Fixed-point one: world_bounds multiplies by this, so 30.0 becomes 122880.
constexpr int32_t kOne = 4096;  // 20.12
constexpr float kBlockSize = 120.0f;
constexpr float kOriginX = -3510.0f;
constexpr float kOriginY = -2490.0f;
constexpr uint16_t kNoTexture = 0x3FF;  // past the last entry: draws untextured
constexpr uint8_t kLit = 0x01;
constexpr uint8_t kTranslucent = 0x08;
constexpr uint8_t kClassList6 = 2;  // the sample tables put light class c in list 3c
constexpr uint8_t kClassList12 = 4;
// Number of 8 x 8 sprites in the effect sheet; fx_sheet lays them out eight to a row.
constexpr int kFxSprites = 26;

// A 4 x 4 PNG texture of one opaque colour; the constructor calls it five times, in the order of
// kLitTexture to kFxTexture.
Bytes solid_texture(uint8_t r, uint8_t g, uint8_t b) {
  constexpr int kSize = 4;
  Bytes rgba;
  for (int i = 0; i < kSize * kSize; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  return texture_entry(kSize, kSize, kTexturePng, rgba_png(kSize, kSize, rgba));
}

// The 16 x 16 kPedTexture: in every row, columns 0 to 7 are white and columns 8 to 15 are black.
Bytes halves_texture() {
  constexpr int kSize = 16;
  Bytes rgba;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const uint8_t v = x < kSize / 2 ? 255 : 0;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  return texture_entry(kSize, kSize, kTexturePng, rgba_png(kSize, kSize, rgba));
}

// kPedSolid declares one layer but carries two layer records, white then black, which the header
// describes as its two frames; kPedLayers cuts three 16 x 16 pieces of the white texture at x 32,
// 64 and 96.
Bytes ped_animations() {
  PedLayerRecord white{.texture = SyntheticCity::kFxTexture, .width = 32, .height = 32};
  PedLayerRecord black = white;
  black.texture = SyntheticCity::kBlackTexture;
  PedAnimationRecord solid = PedAnimationRecord::simple(2, 256, false);
  solid.flags = 0x10;
  solid.layers = 1;
  solid.layerRecords = {white, black};

  const PedAnimationRecord halves = PedAnimationRecord::simple(
      1, 0, false, {.texture = SyntheticCity::kPedTexture, .width = 16, .height = 16});

  PedAnimationRecord layers = PedAnimationRecord::simple(1, 0, false);
  layers.layers = 3;
  for (uint8_t x : {32, 64, 96})
    layers.layerRecords.push_back({.texture = SyntheticCity::kFxTexture, .x = x, .width = 16, .height = 16});
  return ped_anim_table(
      {{SyntheticCity::kPedSolid, solid}, {SyntheticCity::kPedHalves, halves}, {SyntheticCity::kPedLayers, layers}});
}

Bytes ped_palette_entries() {
  std::array<uint16_t, 16> orange, blue;
  // rgb555 takes 5-bit channels, so (31, 16, 0) is the (248, 128, 0) the header lists: each
  // channel times 8.
  orange.fill(rgb555(31, 16, 0));
  blue.fill(rgb555(0, 16, 31));
  return ped_palettes({orange, blue});
}

// Sheet layout: the texture entry and a zero u16, then x, y, width and height for each sprite;
// sprite i sits at (8*(i%8), 8*(i/8)), so sprite 10 is at (16, 8), and the 26 sprites fill rows 0
// to 3.
Bytes fx_sheet() {
  ByteWriter w;
  w.u16(SyntheticCity::kFxTexture).u16(0);
  for (int i = 0; i < kFxSprites; ++i) w.u16(uint16_t(8 * (i % 8))).u16(uint16_t(8 * (i / 8))).u16(8).u16(8);
  return w.take();
}

// A flat square of half size `half` at height z, centred on (cx, cy) in the
// block's space, facing up; its bounds are given in world space so that
// blocks can share it.
MgWriter flat_quad(int16_t cx, int16_t cy, int16_t half, int16_t z, uint16_t texture, uint8_t flags,
                   std::array<int32_t, 6> bounds) {
  MgWriter m;
  m.bounds = bounds;
  // Corners in block space; every vertex gets a normal of 32767 on z and texture coordinates from
  // 0 to 2048 on each axis.
  const int16_t x0 = int16_t(cx - half), x1 = int16_t(cx + half), y0 = int16_t(cy - half), y1 = int16_t(cy + half);
  // Counter-clockwise seen from above.
  m.vertices = {{{x0, y0, z}, {0, 0, 32767}, {0, 0}},
                {{x1, y0, z}, {0, 0, 32767}, {2048, 0}},
                {{x0, y1, z}, {0, 0, 32767}, {0, 2048}},
                {{x1, y1, z}, {0, 0, 32767}, {2048, 2048}}};
  m.strips = {MgStrip{.texture = texture, .vertexCount = 4, .flags = flags}};
  return m;
}

// Turns a world-space box into 20.12 fixed point as min x, min y, min z, max x, max y, max z; for
// centre x 30 and half 60, the x range -30 to 90 is stored as -122880 to 368640.
std::array<int32_t, 6> world_bounds(float x, float y, float half, float z0, float z1) {
  auto f = [](float v) { return int32_t(v * kOne); };
  return {f(x - half), f(y - half), f(z0), f(x + half), f(y + half), f(z1)};
}

// Collects one block's instances into a WorldBlockWriter whose translation is the block centre in
// 20.12, so model vertices are given relative to that centre.
struct BlockBuilder {
  int dx, dy;
  WorldBlockWriter writer;
  uint16_t nextKey;

  // Keys start at 0x100 times the block's row-order index, plus one: block (0, 0) has index 4 and
  // starts at 0x401, block (-1, -1) starts at 0x001, so the keys of different blocks differ in the
  // high byte while a block places fewer than 256 instances.
  BlockBuilder(int dx_, int dy_) : dx(dx_), dy(dy_), nextKey(uint16_t(0x100 * (3 * (dy_ + 1) + dx_ + 1) + 1)) {
    const auto c = SyntheticCity::blockCentre(dx, dy);
    writer.translation = {int32_t(c[0] * kOne), int32_t(c[1] * kOne), 0};
  }

  // Appends an instance to list 0 of the block and adds the model to the block's models; without
  // an explicit key it takes the next running key.
  void place(const MgWriter& model, uint8_t lightClass = 0, uint32_t modelId = 1, std::optional<uint16_t> key = {}) {
    writer.lists[0].instances.push_back(WorldInstance{.key = key.value_or(nextKey++),
                                                      .lightClass = lightClass,
                                                      .modelId = modelId,
                                                      .model = writer.add_model(model)});
  }

  // A quad in block space at (x, y) with world bounds.
  void quad(float x, float y, float half, int16_t z, uint16_t texture, uint8_t flags, uint8_t lightClass = 0) {
    // The vertices are in block space but the bounds are in world space, so the centre is added
    // back: a quad at (0, 0) in block (0, 0) gets bounds centred on (30, -30).
    const auto c = SyntheticCity::blockCentre(dx, dy);
    place(flat_quad(int16_t(x), int16_t(y), int16_t(half), z, texture, flags,
                    world_bounds(c[0] + x, c[1] + y, half, float(z), float(z))),
          lightClass);
  }

  // Half size 60 covers the whole 120 x 120 block at z 0; the ground is lit unless the flags say
  // otherwise.
  void ground(uint16_t texture, uint8_t flags = kLit) { quad(0, 0, 60, 0, texture, flags); }

  // The post that blocks (0, 0) and (+1, +1) share, at their common corner.
  void sharedPost() {
    const auto centre = SyntheticCity::blockCentre(0, 0);
    // The corner (+60, +60) of block (0, 0), which is (90, 30) in world space.
    const float wx = centre[0] + 60, wy = centre[1] + 60;
    const auto c = SyntheticCity::blockCentre(dx, dy);
    // The corner's offset from this block's centre: (60, 60) for block (0, 0), and (-60, -60) for
    // block (1, 1), whose centre is (150, 90).
    MgWriter post = flat_quad(int16_t(wx - c[0]), int16_t(wy - c[1]), 2, 6, SyntheticCity::kPostTexture, kLit,
                              world_bounds(wx, wy, 2, 0, 6));
    // Both blocks give the post the same key 0x7777 and model id 2 instead of a running key.
    place(post, 0, 2, uint16_t(0x7777));
  }

  void lowWater() {
    const auto c = SyntheticCity::blockCentre(dx, dy);
    // One 20 x 20 untextured tile model is reused; only its bounds change from one placement to
    // the next.
    MgWriter tile = flat_quad(0, 0, 10, 0, kNoTexture, 0, {});
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 6; ++i) {
        // Tile centres run from -50 to +50 in steps of 20, so the 36 tiles cover -60 to +60 on
        // each axis of the block.
        tile.bounds = world_bounds(c[0] - 50 + 20 * i, c[1] - 50 + 20 * j, 10, -8, -7);
        // The model id is kLowWaterModel, the same value the constructor stores as the grid's low
        // water model.
        place(tile, 0, uint32_t(SyntheticCity::kLowWaterModel));
      }
  }
};

Bytes city_block(int dx, int dy) {
  BlockBuilder b(dx, dy);
  if (dx == 0 && dy == 0) {
    b.ground(SyntheticCity::kLitTexture);
    b.sharedPost();
  } else if (dx == -1 && dy == 0) {
    b.ground(SyntheticCity::kBlackTexture, 0);
    // A quad of half size 30 (60 x 60) at z 1 over the black ground, in the light class that the
    // sample tables draw in list 6.
    b.quad(0, 0, 30, 1, kNoTexture, kTranslucent, kClassList6);
  } else if (dx == 1 && dy == 0) {
    b.lowWater();
  } else if (dx == 0 && dy == 1) {
    b.ground(SyntheticCity::kGrassTexture);
    // A quad of half size 20 (40 x 40) at z 2, in the light class that the sample tables put in
    // list 12.
    b.quad(0, 0, 20, 2, kNoTexture, kTranslucent, kClassList12);
  } else {
    b.ground(SyntheticCity::kGrassTexture);
    if (dx == 1 && dy == 1) b.sharedPost();
  }
  return b.writer.bytes();
}

}  // namespace

std::array<float, 2> SyntheticCity::blockCentre(int dx, int dy) {
  // Cell (kCentreX + dx, kCentreY + dy) starts at the origin plus 120 per cell, and 60 more
  // reaches its middle: for (0, 0), x = -3510 + 3480 + 60 = 30 and y = -2490 + 2400 + 60 = -30.
  return {kOriginX + kBlockSize * float(kCentreX + dx) + 60.0f, kOriginY + kBlockSize * float(kCentreY + dy) + 60.0f};
}

SyntheticCity::SyntheticCity(int vehicleModels) {
  // Pairs directory byte offsets with the entries that hold those tables; for example, byte 8
  // names kVehicleModelsEntry.
  pak.add_directory({{8, kVehicleModelsEntry},
                     {18, kFxSheetEntry},
                     {14, kPedAnimEntry},
                     {16, kPedPaletteEntry},
                     {20, kFontSlots},
                     {46, kMinigameTextures},
                     {52, kMinigamePictures}});
  WorldGridData grid;
  grid.lowWaterModel = kLowWaterModel;
  grid.highWaterModel = kHighWaterModel;
  // Cells are filled in row order, dy outer and dx inner, starting at kFirstBlockEntry: (-1, -1)
  // names entry 8, (0, 0) entry 12 and (1, 1) entry 16; the block loop below adds the blocks in
  // the same order, which keeps each cell's name and content aligned.
  uint16_t entry = kFirstBlockEntry;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) grid.block(kCentreX + dx, kCentreY + dy, entry++);
  // From here the adds must follow the entry constants: the fx sheet at 2, the five solid textures
  // at 3 to 7, the blocks at 8 to 16, and so on up to kLoadingBackground.
  pak.add(world_grid_entry(grid));
  pak.add(fx_sheet());
  pak.add(solid_texture(200, 100, 50));
  pak.add(solid_texture(60, 140, 60));
  pak.add(solid_texture(0, 0, 0));
  pak.add(solid_texture(220, 220, 220));
  pak.add(solid_texture(255, 255, 255));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) pak.add(city_block(dx, dy));
  std::vector<VehicleModelRecord> models = {VehicleModelRecord::car(), VehicleModelRecord::bike(),
                                            VehicleModelRecord::longVehicle(), VehicleModelRecord::emergency()};
  // Pads with plain cars up to vehicleModels but never drops the four samples: 10 gives four
  // samples and six cars, while 2 or a negative count leaves only the four.
  models.resize(std::max(models.size(), size_t(std::max(vehicleModels, 0))), VehicleModelRecord::car());
  pak.add(vehicle_models_entry(models));
  pak.add(halves_texture());
  pak.add(ped_animations());
  pak.add(ped_palette_entries());
  pak.add(HotWiringArt::minigameSheet());
  pak.add(HotWiringArt::alwaysLoadedSheet());
  pak.add(HotWiringArt::panel());
  pak.add(HotWiringArt::bezel());
  pak.add(HotWiringArt::spriteTextures(kHotWiringSheet, kAlwaysLoadedSheet, kSinkingCarSheet));
  pak.add(HotWiringArt::pictures(kHotWiringPanel, kHotWiringBezel, kSinkingCarInterior, kSinkingCarWaterLine,
                                 kLoadingBackground));
  pak.add(SinkingCarArt::sheet());
  pak.add(SinkingCarArt::interior());
  pak.add(SinkingCarArt::waterLine());
  const GameTextFiles fonts = GameTextFiles::sample();
  pak.add(font_slots(kFirstFontAtlas, kFirstFontAtlas + 1, kFirstFontAtlas + 2));
  // The atlases of fonts 3 to 5 land at kFirstFontAtlas and the two entries after it, the three
  // slots that font_slots names.
  for (const Bytes* atlas : {&fonts.osaka25_atlas, &fonts.icons_atlas, &fonts.osaka30_atlas}) pak.add(*atlas);
  pak.add(LoadingArt::background());

  constexpr int kWeather = 0, kHour = 12;
  // Only weather 0 at hour 12 is set; value indices 0 to 2 hold the sun colour, 13 to 15 ambient,
  // 26 to 28 water and 29 to 31 sky, one channel per index.
  for (int i = 0; i < 3; ++i) {
    timecycle[{kWeather, 0 + i, kHour}] = kSunKeys[size_t(i)];
    timecycle[{kWeather, 13 + i, kHour}] = kAmbientKeys[size_t(i)];
    timecycle[{kWeather, 26 + i, kHour}] = kWaterKeys[size_t(i)];  // read as values 22 to 24
    timecycle[{kWeather, 29 + i, kHour}] = kSkyKeys[size_t(i)];
  }
  // Indices 3 and 4 take the sun's azimuth and zenith keys.
  timecycle[{kWeather, 3, kHour}] = kSunAzimuthKey;
  timecycle[{kWeather, 4, kHour}] = kSunZenithKey;
}

DataFolder& SyntheticCity::addTo(DataFolder& folder) const {
  // The render tables go in as a loose file, while the time cycle and the three sprite tables go
  // into the WAD; the pak is added last, and its result is returned for chaining.
  folder.loose("render_tables.bin", render_tables_bin(renderTables));
  folder.wad_entry("timecycle.dat", timecycle_dat(timecycle));
  folder.wad_entry("SS_HotWire_Easy.bin", HotWiringArt::minigameSprites());
  folder.wad_entry("SS_AlwaysLoaded.bin", HotWiringArt::alwaysLoadedSprites());
  folder.wad_entry("SS_SinkingCar.bin", SinkingCarArt::sprites());
  add_gametext_tables(folder, GameTextFiles::sample());
  PauseArt::addTo(folder);
  LoadingArt::addSpriteTo(folder);
  return add_pak(folder, pak);
}

const std::string& synthetic_city_dir() {
  // Function-local statics: the folder lives until the process ends, and the lambda runs once, on
  // the first call, so later calls return the same path without rewriting anything.
  static DataFolder folder;
  static const std::string dir = [] {
    SyntheticCity().addTo(folder);
    folder.write();
    return folder.dir();
  }();
  return dir;
}

MinimalGameFolder::MinimalGameFolder() {
  // The directory names an empty entry for every table the game looks up
  // through it (vehicle models, ped sprites, effect sprites, props, comic
  // tables), so that each of those readers finds nothing.
  std::vector<std::pair<uint32_t, uint16_t>> slots;
  // Each of these nine directory offsets names kNoTable, so every table read through them is the
  // empty entry.
  for (uint32_t offset : {8u, 14u, 16u, 18u, 32u, 34u, 38u, 48u, 50u}) slots.emplace_back(offset, kNoTable);
  pak.add_directory(slots);
  WorldGridData grid;
  // As in the city, the 3 x 3 cells around the start cell name entries 2 to 10 in row order.
  uint16_t entry = kFirstBlockEntry;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) grid.block(kStartX + dx, kStartY + dy, entry++);
  pak.add(world_grid_entry(grid));
  // The nine empty block entries, 2 to 10, so the next add becomes entry 11, kNoTable.
  for (int i = 0; i < 9; ++i) pak.add_empty();
  pak.add_empty();  // kNoTable
}

DataFolder& MinimalGameFolder::addTo(DataFolder& folder) const {
  // Unlike the city, this folder includes the gameplay tables and has no time cycle or WAD
  // entries.
  folder.loose("gameplay_tables.bin", gameplay_tables_bin(GameplayTablesData::sample()));
  folder.loose("render_tables.bin", render_tables_bin(RenderTablesData::sample()));
  return add_pak(folder, pak);
}

}  // namespace testkit
