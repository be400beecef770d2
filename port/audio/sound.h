// Game sounds: the sound banks and their direct playback, sound events of
// vehicles, the player, scripts and objects positioned around the focus, and
// the HUD samples.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/lookups.h"

class Game;
class GameFs;
class Vehicle;

// The base name of a vehicle bank type's file ("" for a type without one);
// the loader appends ".bin". Type 0 is the resident bank.
std::string bankFile(int type);

class Sound {
 public:
  // A sound bank: u32 sample count N, N entries of 12 bytes, then the
  // samples, each a 32-byte header (u32 length at +4, u32 rate at +20) and
  // unsigned 8-bit mono PCM. Sample headers are checked only by `sample`.
  class Bank {
   public:
    struct Entry {
      uint32_t offset = 0;  // of the sample's header, from the file's start
      uint32_t unused = 0;
      uint32_t rate = 0;  // Hz
    };
    static constexpr size_t kEntrySize = 12;
    static constexpr size_t kSampleHeaderSize = 32;

    // Clears the bank, then reads name + ".bin" from the archive.
    bool load(GameFs& fs, const char* name);
    // Clears the bank, then takes a whole bank file; false (and empty) when
    // it is shorter than its count and entries.
    bool parse(std::vector<uint8_t> file);
    void clear();
    // The sample's PCM (into the bank's bytes), byte count and rate. False
    // for an index outside the entries, a header past the end of the file or
    // no data; data cut short by the file's end is played as far as it goes.
    bool sample(int index, const unsigned char*& data, unsigned& length, unsigned& rate) const;

    bool empty() const { return entries.empty(); }

    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;
  };

  // False when sound_tables.bin or resbnk.bin is invalid or there is no
  // audio device (no sound effects).
  bool init(const std::string& dataDir);
  // One tick of all game sounds.
  void update(Game& game);

  // Direct bank playback; volumes and pans 0..127. A voice handle, or -1.
  int playSimple(const Bank& bank, int sample, int volume, int pan, bool loop);
  int playBankSfx(int bankType, int sample, int volume, int pan, bool loop);
  int playResidentSfx(int sample, int volume, int pan, bool loop);
  void panBankSfx(int voice, int pan);
  void stopBankSfx(int voice);
  // A resident sample once, centred; paused with the effects.
  void playResident(int sample, int volume);
  // A resident sample once on a HUD channel, not paused with the effects.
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

  Bank resident;
  std::map<std::string, Bank> vehicleBanks;  // by file name, each loaded once
  const Bank* vehicleBank = nullptr;         // the player car's, chosen by the engine sound
  int vehicleBankType = -1;
  int playerCar = -1;              // the car whose bank was chosen
  std::map<int, int> bankVoices;   // voice handle → volume it was started with
  SoundTables tables;
  PedCommentTables pedComments;

 private:
  // Without the resident bank (init failed or never ran) every operation but
  // init does nothing.
  bool off() const { return resident.empty(); }
  // Frees the banks and forgets everything that points into them.
  void releaseBanks();
};

Sound& TheSound();
