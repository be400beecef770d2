/*
 * Loads a minigame's sprite set and finds its sheet texture through game.pak's sprite-texture
 * table, and draws textured quads. MinigameArt_ReadTables fetches both tables together.
 * MinigameArt_Load reads the sprite file, takes the slot of the chosen sprite, looks its texture
 * number up in the table, and succeeds only once that texture loads and reports a size.
 */
#include "story/minigameart.h"

#include <epoxy/gl.h>

#include "engine/assets.h"
#include "engine/gamefs.h"
#include "engine/le.h"
#include "engine/pak.h"

bool MinigameArt_ReadTables(std::vector<uint8_t>& textures, std::vector<uint8_t>& pictures) {
  Pak& pak = Assets_Pak();
  return Pak_ReadDirectoryEntry(pak, PakSlot::MinigameSprites, kPakDirectoryMinMinigames, textures) &&
         Pak_ReadDirectoryEntry(pak, PakSlot::UiSprites, kPakDirectoryMinMinigames, pictures);
}

uint16_t MinigameArt_U16(const std::vector<uint8_t>& table, size_t offset) {
  // The bound check covers both bytes, so an offset one short of the end also gives 0.
  return offset + 2 <= table.size() ? le16(&table[offset]) : 0;
}

bool MinigameArt_Load(GameFs& fs, const char* name, size_t minSprites, int sprite, const std::vector<uint8_t>& table,
                      MinigameArt& art) {
  std::vector<uint8_t> bytes;
  if (!fs.read(name, bytes) || !art.sprites.parse(bytes) || art.sprites.sprites.size() < minSprites) return false;
  // A sprite's sheet: the table's u16 at its slot + 1.
  const SpriteDef& def = art.sprites.sprites[static_cast<size_t>(sprite)];
  // The slot is the u16 at bytes 2..3 of the sprite definition. Slot 5 reads the table at byte
  // offset 12.
  art.textureId = MinigameArt_U16(table, 2 * (size_t{le16(&def.bytes[2])} + 1));
  return Assets_Texture(art.textureId) != 0 && Assets_TextureSize(art.textureId, &art.width, &art.height);
}

void MinigameArt_Quad(unsigned texture, const float (&xy)[4][2], const float (&uv)[4][2], float alpha) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor4f(1, 1, 1, alpha);
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    glTexCoord2f(uv[i][0], uv[i][1]);
    glVertex2f(xy[i][0], xy[i][1]);
  }
  glEnd();
  // Texturing is switched off and the colour reset to white afterwards, so later untextured
  // drawing is not tinted by the alpha.
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
}
