// The death and busted screen.
#pragma once

#include <string>

class DeathScreen {
 public:
  // Loads shard_tables.bin; false when missing or invalid (death fades to
  // black).
  bool init(const std::string& dataDir);
  void shutdown();
  // Starts the screen after an arrest (busted) or a death.
  void open(bool busted);
  void close();
  void render(int width, int height);

  bool loaded = false;  // shard_tables.bin was read
  bool isOpen = false;  // the screen shows; named apart from open()
};
