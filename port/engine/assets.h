// The process-wide front door to the converted data folder: the game.pak
// reader, the optional dxt.bin, the render tables, the effect and pickup
// sprite tables, and the cache that turns texture ids into GL textures once.
// Mods change textures through it: a PNG can replace a texture, be blended
// over it or be composited into a rectangle of it, and the texture as loaded
// from the data folder (the base texture) can be restored.
//
// Main thread only; everything that touches textures needs the game's GL
// context current. Every call leaves the caller's GL state as it found it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/dxtbin.h"
#include "engine/picture.h"
#include "engine/pak.h"
#include "engine/rendertables.h"
#include "engine/texload.h"

// One cache over one data folder. The game uses the instance behind the
// Assets_* calls; tests make their own.
class AssetCache {
 public:
  // Sprite rectangles: x, y, width, height in texels of the sheet.
  using Rect = std::array<uint16_t, 4>;
  static constexpr size_t kEffectSprites = 26;
  static constexpr size_t kPickupSprites = 41;

  AssetCache() = default;
  AssetCache(const AssetCache&) = delete;
  AssetCache& operator=(const AssetCache&) = delete;

  // Opens the data folder once; true at once when already open. Fails, and
  // may be tried again, when render_tables.bin or game.pak does not load.
  bool open(const std::string& dataDir);
  bool isOpen() const { return open_; }
  Pak& pak() { return pak_; }
  const RenderTables& renderTables() const { return renderTables_; }

  // The id's GL texture, made on the first call and cached (0 = missing,
  // cached too, as is every answer given before the folder opened).
  uint32_t texture(int id);
  // Level-0 size; false (outputs untouched) when the id has no texture.
  bool textureSize(int id, int* w, int* h);
  // Number of game.pak entries once open; 0 before.
  int textureIdLimit() const;

  // An index outside the table gives effect sprite 0 but no pickup sprite.
  bool effectSprite(int i, int& texture, uint16_t rect[4]) const;
  bool pickupSprite(int i, int& texture, uint16_t rect[4]) const;

  // Writes the id's base texture, freshly loaded, as a PNG; false while a
  // composite covers it.
  bool exportTexturePNG(int id, const std::string& path);
  // A fully opaque PNG replaces the texture at its own size; a PNG with any
  // translucent pixel is blended over the base texture, stretched to it.
  bool overrideTexturePNG(int id, const std::string& path);
  // Composites a PNG into a rectangle given in fractions of the texture
  // ((0, 0) = its first stored texel); the texture's alpha is kept.
  bool patchTexturePNG(int id, float x, float y, float w, float h, const std::string& path);
  // Drops every mod change: the next texture(id) loads the base again.
  void restoreTexture(int id);

 private:
  bool composite(int id, float x, float y, float w, float h, const RgbaPicture& png);

  bool open_ = false;
  RenderTables renderTables_;
  Pak pak_;
  DxtBin dxt_;
  TextureLoader loader_;
  std::map<int, uint32_t> cache_;
  std::map<int, std::pair<int, int>> sizes_;
  std::set<int> patched_;
  int effectTexture_ = -1;
  std::vector<Rect> effectRects_;
  int pickupTexture_ = -1;
  std::vector<Rect> pickupRects_;
};

// The game's one cache.
AssetCache& TheAssets();

bool Assets_Open(const std::string& dataDir);
Pak& Assets_Pak();
const RenderTables& Assets_RenderTables();
uint32_t Assets_Texture(int id);
bool Assets_TextureSize(int id, int* w, int* h);
int Assets_TextureIdLimit();
bool Assets_EffectSprite(int i, int& texture, uint16_t rect[4]);
bool Assets_PickupSprite(int i, int& texture, uint16_t rect[4]);
bool Assets_ExportTexturePNG(int id, const std::string& path);
bool Assets_OverrideTexturePNG(int id, const std::string& path);
bool Assets_PatchTexturePNG(int id, float x, float y, float w, float h, const std::string& path);
void Assets_RestoreTexture(int id);
