// Arbitrary bytes as a save slot file: the automatic load takes it only as
// a whole block with a valid header, whatever it applies stays within the
// game's ranges, and a game saved from it reads back as the same block.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/le.h"
#include "engine/os_sdl.h"
#include "fuzz/scratch_file.h"
#include "game/game.h"
#include "story/savegame.h"

namespace {

void checkRanges(const Game& game) {
  fuzzscratch::check(game.money >= 0 && game.money <= 99'999'999);
  fuzzscratch::check(game.player.armour >= 0 && game.player.armour <= 127);
  fuzzscratch::check(game.player.health >= 0 && game.player.health <= 255);
  fuzzscratch::check(game.world.cycle.weekday >= 0 && game.world.cycle.weekday <= 6);
  fuzzscratch::check(game.world.cycle.time >= 0 && game.world.cycle.time < 0x18000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& dir = fuzzscratch::folder("savegame_fuzz");
  OS_SetDocumentsRoot(dir);
  fuzzscratch::write(dir + "/savegame0", data, size);
  Game& game = TheGame();
  game.money = 0;

  SaveGame save;
  save.init(dir);  // no save_tables.bin: the defaults alone
  save.clock = [] { return SaveTime{2026, 1, 2, 3, 4, 5}; };
  save.tryAutoLoad(game);
  const bool valid = size >= SaveGame::kBlockSize && le16(data) == SaveGame::kFormat &&
                     le16(data + 2) == SaveGame::kBlockSize;
  fuzzscratch::check(save.loaded == valid);
  checkRanges(game);

  // A slot named outright is read without the header check.
  fuzzscratch::check(save.load(game, 0));
  checkRanges(game);

  fuzzscratch::check(save.saveCurrent(game, 1, false, false));
  SaveGame reread;
  reread.init(dir);
  fuzzscratch::check(reread.loadSlot(1));
  fuzzscratch::check(reread.block == save.block);
  std::filesystem::remove(dir + "/savegame1");
  return 0;
}
