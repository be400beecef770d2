// The death and busted screen: the last frame, copied once, breaks into one
// of nine sets of glass shards that fly apart on black.
#pragma once

#include <cstdint>
#include <string>

#include "engine/lookups.h"

class DeathScreen {
 public:
  // Loads shard_tables.bin; false when missing or invalid (death fades to
  // black).
  bool init(const std::string& dataDir);
  void shutdown();
  // Starts the screen after an arrest (busted) or a death: a random shard
  // set and the sound.
  void open(bool busted);
  void close();
  // The first call after open copies the frame; later ones draw the shards
  // over the whole width x height window.
  void render(int width, int height);
  // Counts the game's ticks while the screen is open.
  void tick() {
    if (isOpen) ++ticks;
  }

  ShardTables shards;
  bool loaded = false;    // shard_tables.bin was read
  bool isOpen = false;    // the screen shows; named apart from open()
  bool captured = false;  // the frame has been copied since open
  int32_t ticks = 0;
  int32_t group = 0;  // 0..8, the shard set drawn
  uint32_t frameTexture = 0;
  int32_t frameWidth = 0, frameHeight = 0;

 private:
  void capture(int width, int height);
  void drawShards() const;
};
