// The comic screen: cutscenes told as comic strips. It presents the layer,
// sprite and subtitle tracks of the current sequence (painted panels that
// slide, sprites that fade, typed subtitles) over a black page, in a
// 1024 × 768 comic space centred in the window and extended sideways.
//
// Game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hud/hudtext.h"
#include "story/sequence.h"

class Pak;
class TimeCycle;

class ComicScreen {
 public:
  static constexpr int kLayers = 10;
  static constexpr int kSprites = 20;
  static constexpr uint16_t kNoMarker = 0xFFFF;
  static constexpr size_t kRecordSize = 16;

  // A picture of the image or sprite table.
  struct Record {
    uint16_t texture = 0;  // game.pak entry
    uint16_t x = 0, y = 0;
    uint16_t width = 0, height = 0;
  };

  struct Quad {
    float x = 0, y = 0;
    std::optional<Record> record;
    uint8_t opacity = 255;
  };

  struct Panel {
    uint16_t x = 0, y = 0, width = 1024, height = 768;
  };

  // Reads the image and sprite tables named by game.pak's directory; false
  // unless both hold records. Without them sequences still play but draw
  // no pictures.
  bool load(const std::string& dataDir);
  bool loadTables(Pak& pak);

  void begin(const Sequence& sequence, const TimeCycle& timeCycle);
  // Takes this tick's track changes.
  void process(Sequence& sequence);
  void render(int width, int height) const;
  // With keepPage the empty black page stays until end or the next begin.
  void stop(bool keepPage);
  void end();

  void removeSubtitle();
  void createSubtitle(const Sequence::TextTrack& track);
  // Where a subtitle's lines go across a window of that size: the left edge
  // and the width in design units.
  struct SubtitleBox {
    int x, width;
  };
  static SubtitleBox subtitleBox(int windowWidth, int windowHeight, const Sequence::TextTrack& track);
  std::u16string buildText(int row, bool wholeText) const;
  // Only the tiles that overlap [visibleLeft, visibleRight] of the comic
  // space are drawn.
  void drawBackground(const Quad& slot, float visibleLeft, float visibleRight) const;
  void drawSprite(const Quad& slot) const;
  // Limits drawing to the panel of layer 2 or 3 in a window of that size.
  void scissor(int layer, int width, int height) const;

  bool layerVisible(int layer) const { return (visibleLayers >> layer & 1) != 0; }
  bool spriteVisible(int slot) const { return (visibleSprites >> slot & 1) != 0; }

  std::string dataDir;
  std::vector<Record> images;
  std::vector<Record> sprites;
  std::array<Quad, kLayers> layers{};
  uint16_t visibleLayers = 0;
  std::array<Quad, kSprites> spriteSlots{};
  uint32_t visibleSprites = 0;
  int backgroundLayer = -1;
  bool layer2Set = false;
  uint16_t marker = kNoMarker;
  std::array<Panel, 2> panels{};
  uint32_t colourTop = 0, colourBottom = 0;
  float fade = 0.0f;
  bool processing = false;
  bool backdrop = false;  // the scene behind must be covered
  bool visible = false;
  std::u16string subtitleText;
  HudText::SpritePtr subtitle;
  std::vector<std::u16string> subtitleTable;
  std::string subtitleName;

 private:
  void loadSubtitleTable(const std::string& sequenceName);
  void takeSubtitles(Sequence& sequence);
  void takeLayers(Sequence& sequence);
  void takeSprites(Sequence& sequence);
};
