// The death and busted screen.
#pragma once

#include <string>

class DeathScreen {
 public:
  // Loads shard_tables.bin; false when missing or invalid (death fades to
  // black).
  bool init(const std::string& dataDir);
  void shutdown();
  // Starts the screen after a death (wasted) or an arrest.
  void open(bool wasted);
  void close();
  void render(int width, int height);

  bool loaded = false;
  bool isOpen = false;
};
