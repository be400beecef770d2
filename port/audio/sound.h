// Game sounds: sound events of vehicles, the player, scripts and objects,
// positioned around the focus, and the HUD samples.
#pragma once

#include <cstdint>
#include <string>

class Game;
class Vehicle;

class Sound {
 public:
  // False when sound_tables.bin or resbnk.bin is invalid or there is no
  // audio device (no sound effects).
  bool init(const std::string& dataDir);
  // One tick of all game sounds.
  void update(Game& game);

  void playHud(int sample, int volume);
  void playerEvent(int event, int volume, int range);
  void objectEvent(uint32_t objectKey, const int* pos, int event, int volume, int range);
  void pedThrownBack(const int* pos);
  void explosion(Game& game, const int* pos);

  // Vehicles.
  void collision(const Vehicle& vehicle, int volume);
  void doorEvent(const Vehicle& vehicle, bool open);
  void startBurnout(const Vehicle& vehicle);

  // Script slots 0..7.
  void scriptSfx(const int* pos, int event, int volume, int range);
  int loopingScriptSfx(const int* pos, int event, int volume, int range);  // slot, -1 when none
  void scriptLoop(int slot, const int* pos, int volume);
  void stopScriptSfx(int slot);

  uint8_t horn = 0;  // written by the tick; first member
};

Sound& TheSound();
