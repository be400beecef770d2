// The art of the game's screens for synthetic data folders: the pause
// screen's HUD sheet, the loading screen's background, sprite and legal
// picture, and shard tables whose pieces tile the whole frame. Every piece
// has a colour of its own, so frames can be checked pixel by pixel.
#pragma once

#include "testkit/bytes.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_env.h"
#include "testkit/hud_art.h"

namespace testkit {

class DataFolder;

struct PauseArt {
  static constexpr int kSprites = 28;
  static constexpr Rgba kResume{40, 200, 60, 255};  // sprite 27
  static constexpr Rgba kQuit{200, 40, 40, 255};    // sprite 4
  static constexpr Rgba kOther{90, 90, 90, 255};

  // SS_Hud.bin and ss_hud.png: 28 sprites of 8 x 8 units, anchored at
  // their centres (always_loaded_sheet).
  static SheetFiles hud();
  // SS_Hud.bin in the archive, ss_hud.png loose.
  static DataFolder& addTo(DataFolder& folder);
};

struct LoadingArt {
  static constexpr Rgba kBackground{60, 90, 160, 255};  // the handheld's 480 x 320 screen
  static constexpr Rgba kBeyond{255, 0, 255, 255};      // the rest of its 512 x 512 texture
  static constexpr Rgba kSprite{250, 220, 40, 255};     // a bar 4 units wide, 12 high
  static constexpr Rgba kLegal{230, 230, 230, 255};
  static constexpr int kLegalWidth = 400, kLegalHeight = 300;

  // The background as a game.pak texture entry.
  static Bytes background();
  // SS_Loading.bin and ss_loading.png: one bar sprite anchored at its centre.
  static SheetFiles sprite();
  // SS_Loading.bin in the archive, ss_loading.png loose.
  static DataFolder& addSpriteTo(DataFolder& folder);
  // LegalScreens_ENG.png, loose; a folder with it holds a normal start for
  // five seconds.
  static DataFolder& addLegalTo(DataFolder& folder);
};

// Nine identical groups of four shards, the quadrants of the 1024 x 768
// layout (y up), each showing its quarter of the frame and flying straight
// away from the centre by (kShardFlightX, kShardFlightY) units.
constexpr int kShardFlightX = 100, kShardFlightY = 80;
ShardTablesData window_shards();

}  // namespace testkit
