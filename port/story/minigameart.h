// The art a touch minigame loads: a sprite set from the data folder whose
// sheet is a game.pak texture named through the sprite-texture table, and
// the u16 lookups into game.pak's tables.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/spriteset.h"

class GameFs;

struct MinigameArt {
  SpriteSet sprites;
  int textureId = 0;
  int width = 0, height = 0;
};

// game.pak's two tables of the minigames: the sprite-texture table and the
// UI-picture table. False when either cannot be read.
bool MinigameArt_ReadTables(std::vector<uint8_t>& textures, std::vector<uint8_t>& pictures);

// The u16 at a byte offset of a table, 0 past its end.
uint16_t MinigameArt_U16(const std::vector<uint8_t>& table, size_t offset);
// Reads `name` (at least `minSprites` sprites); its sheet is the texture of
// sprite `sprite`'s slot, which must load and report its size.
bool MinigameArt_Load(GameFs& fs, const char* name, size_t minSprites, int sprite, const std::vector<uint8_t>& table,
                      MinigameArt& art);
// A textured quad with its corners in window pixels, white at the alpha
// (inside a 2D pass).
void MinigameArt_Quad(unsigned texture, const float (&xy)[4][2], const float (&uv)[4][2], float alpha);
