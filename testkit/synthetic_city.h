// The synthetic city: a small, deterministic data folder that the game can
// start from and whose frames can be checked pixel by pixel. It holds
// render_tables.bin (the sample tables: light class c draws in render list
// 3c), a game.pak with the directory, the block grid, the effect sprite
// sheet, solid-colour textures, 3 x 3 world blocks around kCentre and the
// vehicle models, and
// rom.toc/rom.wad with a timecycle.dat whose weather 0 is the same at every
// hour.
//
// The blocks, by offset from the centre cell (x right, y up seen from above):
//   ( 0,  0) a lit ground quad with kLitTexture
//   (-1,  0) an unlit ground quad with kBlackTexture, and over it at z 1 a
//            60 x 60 untextured quad in render list 6 (alpha 1)
//   (+1,  0) no ground: 6 x 6 low water tiles over the whole block
//   ( 0, +1) a lit grass ground quad, and over it at z 2 a 40 x 40 quad in
//            render list 12 (never drawn, still pickable)
//   others   lit grass ground quads
// Each ground quad spans the whole 120 x 120 block at z 0. Blocks (0, 0) and
// (+1, +1) both place kSharedPost, a lit 4 x 4 post at the corner they share.
//
// The pedestrian sprite tables hold three animations (kPedSolid, kPedHalves,
// kPedLayers) and two palettes: palette 0 is (248, 128, 0) and palette 1
// (0, 128, 248) in every slot.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "testkit/data_folder.h"
#include "testkit/pak_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/timecycle_writer.h"

namespace testkit {

struct SyntheticCity {
  static constexpr int kCentreX = 29;
  static constexpr int kCentreY = 20;

  // game.pak entries.
  static constexpr uint16_t kFxSheetEntry = 2;
  static constexpr uint16_t kLitTexture = 3;    // RGB (200, 100, 50)
  static constexpr uint16_t kGrassTexture = 4;  // RGB (60, 140, 60)
  static constexpr uint16_t kBlackTexture = 5;  // RGB (0, 0, 0)
  static constexpr uint16_t kPostTexture = 6;   // RGB (220, 220, 220)
  static constexpr uint16_t kFxTexture = 7;     // white
  static constexpr uint16_t kFirstBlockEntry = 8;
  // The vehicle models: the four samples of vehicle_model_writer.h (car,
  // bike, long vehicle, emergency), after the nine blocks.
  static constexpr uint16_t kVehicleModelsEntry = kFirstBlockEntry + 9;
  static constexpr uint16_t kPedTexture = kVehicleModelsEntry + 1;  // 16 x 16: left half white, right half black
  static constexpr uint16_t kPedAnimEntry = kVehicleModelsEntry + 2;
  static constexpr uint16_t kPedPaletteEntry = kVehicleModelsEntry + 3;
  // The hot-wiring minigame's art (minigame_art.h): its sheet, the
  // always-loaded sheet, the two panel pictures and the two tables that
  // the directory names at bytes 46 and 52. SS_HotWire_Easy.bin and
  // SS_AlwaysLoaded.bin are in the WAD.
  static constexpr uint16_t kHotWiringSheet = kVehicleModelsEntry + 4;
  static constexpr uint16_t kAlwaysLoadedSheet = kVehicleModelsEntry + 5;
  static constexpr uint16_t kHotWiringPanel = kVehicleModelsEntry + 6;
  static constexpr uint16_t kHotWiringBezel = kVehicleModelsEntry + 7;
  static constexpr uint16_t kMinigameTextures = kVehicleModelsEntry + 8;
  static constexpr uint16_t kMinigamePictures = kVehicleModelsEntry + 9;
  // The sinking car's sheet and pictures (SS_SinkingCar.bin is in the WAD).
  static constexpr uint16_t kSinkingCarSheet = kVehicleModelsEntry + 10;
  static constexpr uint16_t kSinkingCarInterior = kVehicleModelsEntry + 11;
  static constexpr uint16_t kSinkingCarWaterLine = kVehicleModelsEntry + 12;
  // The game-text fonts (gametext_fonts.h): the texture slots that the
  // directory names at byte 20 and the atlases of fonts 3 to 5; the glyph
  // tables, the 20x20 atlas and font_tables.bin are files of the folder.
  static constexpr uint16_t kFontSlots = kVehicleModelsEntry + 13;
  static constexpr uint16_t kFirstFontAtlas = kVehicleModelsEntry + 14;
  // The loading screen's background (screen_art.h), named by the picture
  // table. SS_Loading.bin and SS_Hud.bin are in the WAD with their sheets
  // beside it; the legal picture and the shard tables are left out, as they
  // change how a start and a death run: tests add them.
  static constexpr uint16_t kLoadingBackground = kFirstFontAtlas + 3;

  // Pedestrian animations. kPedSolid: two frames of one 2 x 2 unit layer,
  // white then black, palette variant 1 (layer 0 lit). kPedHalves: one
  // 1 x 1 layer of kPedTexture. kPedLayers (second body model, two base
  // layers): three white 1 x 1 layers 2 units apart along the sprite's x.
  static constexpr int kPedSolid = 0;
  static constexpr int kPedHalves = 1;
  static constexpr int kPedLayers = 300;

  static constexpr int16_t kLowWaterModel = 0x40;
  static constexpr int16_t kHighWaterModel = 0x41;

  // Time cycle keys of weather 0 (whole units; a level key k gives the
  // colour channel 8k and the sky channel 2048k / 65535).
  static constexpr std::array<int, 3> kSunKeys{16, 16, 16};      // sun colour (128, 128, 128)
  static constexpr int kSunAzimuthKey = 0;                       // from +y
  static constexpr int kSunZenithKey = 32;                       // 45 degrees up
  static constexpr std::array<int, 3> kAmbientKeys{20, 20, 20};  // ambient colour (160, 160, 160)
  static constexpr std::array<int, 3> kWaterKeys{5, 15, 25};     // water colour (40, 120, 200)
  static constexpr std::array<int, 3> kSkyKeys{10, 20, 30};      // sky (0.3125, 0.625, 0.9375)

  // World-space centre of the block at an offset from the centre cell.
  static std::array<float, 2> blockCentre(int dx, int dy);

  // The vehicle model table holds the four samples, then (for stories that
  // spawn by high model numbers) plain cars up to `vehicleModels`.
  explicit SyntheticCity(int vehicleModels = 4);

  // Adds game.pak, render_tables.bin and timecycle.dat (in the WAD pair).
  DataFolder& addTo(DataFolder& folder) const;

  PakWriter pak;
  RenderTablesData renderTables = RenderTablesData::sample();
  TimecycleValues timecycle;
};

// A data folder of the synthetic city alone, written once per process and
// kept until it ends (for fixtures that open the city's assets directly).
const std::string& synthetic_city_dir();

// The smallest data folder the game starts from: gameplay_tables.bin,
// render_tables.bin and a game.pak that holds the directory and the block
// grid (4,964 bytes, so it spans two pages), whose blocks around the
// player's start point name empty entries (present, but with no bytes).
// Every optional file is missing, so each optional loader reports itself.
struct MinimalGameFolder {
  // The grid cell of the player's start point (-1000, -1590) and the first
  // empty block entry; the 3 × 3 blocks around the cell name entries
  // kFirstBlockEntry.. in row order.
  static constexpr int kStartX = 20;
  static constexpr int kStartY = 7;
  static constexpr uint16_t kFirstBlockEntry = 2;
  // The empty entry that the directory names for every other table.
  static constexpr uint16_t kNoTable = kFirstBlockEntry + 9;

  MinimalGameFolder();

  // Adds gameplay_tables.bin, render_tables.bin and game.pak.
  DataFolder& addTo(DataFolder& folder) const;

  PakWriter pak;
};

}  // namespace testkit
