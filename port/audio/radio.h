// The radio: the stations of radio_tables.bin, each a looping MP3 track that
// keeps its own play position as if it had been playing all along; the
// station of the car the player sits in; ambience beds through the same
// music stream when no station plays; listening times; and radio.dat, which
// keeps positions, listening times, the chosen station and the volume
// between runs. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/spriteset.h"
#include "engine/tbq.h"
#include "engine/lookups.h"

class Game;
class GameFs;

// radio.dat: "ZDR2", u32 station count N (the extra station included), i32
// selected, i32 volume, then per station f64 position and f64 listened.
struct RadioDat {
  static constexpr const char* kFileName = "radio.dat";
  struct Entry {
    double position = 0.0;
    double listened = 0.0;
  };
  int32_t selected = 0;
  int32_t volume = 0;
  std::vector<Entry> stations;

  std::vector<uint8_t> encode() const;
  // Accepts only a file of exactly 16 × (stations + 1) bytes for the given
  // station count, with the magic, that count, selected < count, volume <=
  // 10 and every value finite and not negative.
  static bool decode(std::span<const uint8_t> bytes, uint32_t stationCount, RadioDat& out);
  // Writes the file below the saves folder through a temporary file renamed
  // over it, so a crash leaves the old file or the new one, never a torn one.
  // A failure prints one line naming the file and the reason.
  bool write() const;
  // Reads and decodes the saves folder's file; false when it does not open
  // or is refused.
  static bool read(uint32_t stationCount, RadioDat& out);
};

class Radio {
 public:
  static constexpr int kExtraSprite = 14;
  static constexpr int kDefaultVolume = 8;
  static constexpr int kMaxVolume = 10;

  struct Station {
    int32_t spriteId = 0;
    int32_t file = -1;      // track index, -1 for the extra station
    std::string name;       // e_main.tbq text
    std::string pdaName;    // e_pda.tbq text, or the track's name
    std::string path;
    double length = 0.0;    // seconds, 0 when the probe gave none
    double position = 0.0;  // seconds
    double listened = 0.0;  // seconds heard
    bool available = false;
  };

  // A sprite cut out of a sheet into its own texture.
  struct PdaSprite {
    uint32_t texture = 0;
    int32_t id = 0, x = 0, y = 0, anchorX = 0, anchorY = 0, width = 0, height = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
  };

  // Loads the radio, calling `progress` before each station and giving up
  // with false when it returns false; false also when radio_tables.bin or
  // SS_Radio is missing or invalid. Needs the GL context.
  bool init(const std::string& dataDir, const std::function<bool()>& progress);
  // Records the playing station, writes radio.dat and frees everything.
  void shutdown();
  // Each tick: adopts the car's station, plays it, or the ambience beds.
  void update(Game& game);
  // The radio app. `key` takes Tab in a radio vehicle (opening the app) and
  // every key while it is open; `renderApp` polls the mouse and draws it.
  bool key(int scancode, Game& game);
  bool appKey(int scancode, Game& game);
  void renderApp(int width, int height, Game& game);
  void openApp(bool open, Game& game);
  void appClick(float x, float y, Game& game);
  void appPointer(float x, float y, bool down, bool clicked, Game& game);
  void appStation(int direction, Game& game);
  void advanceCarousel(Game& game);
  int favoriteStars(int station) const;
  float volumeAlpha(double now) const;
  // The app's heading: the title text, or the app's own when that is empty.
  const char* heading() const;
  void sprite(int id, float x, float y, float scale, float alpha) const;
  static void drawPdaSprite(const PdaSprite& sprite, float x, float y);
  // Scale and offset (window pixels) of the app's 480-unit-wide space.
  struct AppView {
    float scale = 1, offsetX = 0, offsetY = 0;
  };
  static AppView appView(int width, int height);

  void select(int index, Game& game);
  void cycle(int step, Game& game);
  bool tune(int index, Game& game);
  void adoptCar(Game& game);
  void sync(Game& game);
  void ambience(Game& game);
  void volume(int delta);
  bool setVolume(int volume);
  const char* stationName(int index) const;
  bool stationAvailable(int index) const;
  void remember();
  void countListening();
  bool save() const;
  void loadSave();

  // A draw of 0..32767, the range the start position is made for; glibc's
  // rand() itself reaches 2^31 - 1.
  static int runtimeRand();
  // The start position of a track of `length` seconds from two draws of
  // rand(): a long track never starts in its last 15 s.
  static double startPosition(double length, int r, int r2);
  // Text `id` of a table as UTF-8; "" outside it.
  static std::string text(const TbqFile& table, uint32_t id);
  // Whether the player sits, alive, in a car that is neither a bike nor
  // wrecked.
  static bool inRadioVehicle(const Game& game);

  bool loadPdaSprite(GameFs& fs, const std::string& dataDir, const char* setFile, const char* picture, int index,
                     PdaSprite& sprite);

  RadioTables tables;
  std::vector<Station> stations;
  int32_t selected = 0;
  int32_t playing = -1;
  int32_t volumeLevel = kDefaultVolume;  // 0..10; the music volume is a tenth of it
  uint32_t lastCar = 0;
  std::string dataDir;
  int32_t bed = -1;
  int32_t bedVolume = 0;  // 0..127
  double listenStart = 0.0;
  std::string title;
  TbqFile pdaTexts;
  TbqFile mainTexts;
  SpriteSet logos;
  uint32_t logoTexture = 0;
  int32_t logoTextureWidth = 0;
  int32_t logoTextureHeight = 0;
  PdaSprite pdaSprites[2];

  // A station whose track failed to start is unavailable until the
  // selection moves on; a bed that failed is not tried again until another
  // bed is wanted. Neither is retried every tick.
  int32_t failedStation = -1;
  int32_t failedBed = -1;

  // The radio app's state that the radio itself changes.
  bool appOpen = false;
  // The carousel: available stations in station order, each entry's start
  // and logo width, the total width, the position and travel direction.
  std::vector<int32_t> order;
  std::vector<int32_t> slotX;
  std::vector<int32_t> slotWidth;
  int32_t carouselWidth = 0;
  int32_t carouselPos = 0;
  int32_t carouselDir = 1;
  float stepAccumulator = 0;  // carousel steps due, 30 a second
  double lastFrameTime = 0;
  double volumeShownAt = -10;  // time of the last volume change
  float pressX = 0, pressY = 0;
  bool moving = false;
  bool dragging = false;
  bool swiped = false;

 private:
  bool validStation(int index) const { return index >= 0 && static_cast<size_t>(index) < stations.size(); }
  void setSelected(int index);
  void stopStation();
  void closeApp(Game& game);
  int carouselEntry(int station) const;
  void appVolume(int delta);
  void drawLevels() const;
  void drawCarousel() const;
  void freeTextures();
};
