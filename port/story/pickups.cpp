/*
 * Keeps pickups alive around every interest centre on any role but client. Each update gathers the
 * 3×3 collision cells around those centres, drops pickups whose cell is no longer wanted, loads
 * the records of newly wanted cells, and advances each pickup through live, taken and leaving. The
 * collected list remembers recently taken pickups so that reloading a cell does not bring them
 * back while their timer runs. emitQuads builds camera-facing quads from sprite rects, and render
 * sets up the texture and blend state around it.
 */
#include "story/pickups.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>

#include "effects/particles.h"
#include "engine/assets.h"
#include "game/game.h"
#include "world/collision.h"
#include "world/worldrenderer.h"

void Pickups::reset() {
  pickups.clear();
  loadedCells.clear();
  collected = {};
}

namespace {

constexpr int32_t kUnit = 4096;
// Fades run 3, 5, … 29 and then −1, which marks a pickup for removal.
constexpr int8_t kFadeEnd = 29;

}  // namespace

// ---------------------------------------------------------------------------
// The tick.

void Pickups::update(Game& game) {
  if (game.multiplayer.role == MultiplayerWorld::Client) return;
  std::vector<int32_t>& wanted = wantedCells_;
  wanted.clear();
  for (const auto& centre : game.multiplayer.interestCenters(game)) {
    int cx = 0, cy = 0;
    Collision::cellOfPos(centre[0], centre[1], cx, cy);
    for (int i = -1; i <= 1; ++i) {
      for (int j = -1; j <= 1; ++j) {
        const int x = cx + i, y = cy + j;
        // Keys of cells outside the grid would alias cells inside it.
        if (x < 0 || y < 0 || x >= Collision::kColumns || y >= Collision::kRows) continue;
        // Cell 12, 7 becomes key 1207; loadCell gets it back with / 100 and % 100.
        wanted.push_back(x * 100 + y);
      }
    }
  }
  // Sorted and unique so binary_search works and the list can be compared with the ordered set.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::erase_if(pickups,
                [&](const Pickup& p) { return !std::binary_search(wanted.begin(), wanted.end(), p.cellKey); });
  for (int32_t key : wanted)
    if (!loadedCells.contains(key)) loadCell(game, key / 100, key % 100);
  if (!std::equal(wanted.begin(), wanted.end(), loadedCells.begin(), loadedCells.end()))
    loadedCells = std::set<int32_t>(wanted.begin(), wanted.end());
  for (Collected& c : collected) {
    if (!c.inUse) continue;
    // Remembered entries lose 2 a tick and free their slot once below zero.
    c.timer = static_cast<int16_t>(c.timer - 2);
    if (c.timer < 0) c.inUse = 0;
  }
  for (Pickup& p : pickups) process(game, p);
  std::erase_if(pickups, [](const Pickup& p) { return p.state == kLeaving && p.fade == -1; });
}

void Pickups::loadCell(Game& game, int cx, int cy) {
  const std::vector<Collision::Pickup>* records = game.collision.pickups(cx, cy);
  if (!records) return;
  for (const Collision::Pickup& r : *records) {
    // Types above 63 and type 33 are never placed, nor is any pickup still in the collected list.
    if (r.type > 63 || (r.type & 63) == 33) continue;
    const bool remembered = std::any_of(collected.begin(), collected.end(), [&](const Collected& c) {
      return c.inUse && c.x == r.x && c.y == r.y && c.type == (r.type & 63);
    });
    if (remembered) continue;
    const int32_t pos[3] = {r.x, r.y, r.z};
    if (Pickup* p = add(r.type, pos, r.value, -1)) p->placed = 1;
  }
}

void Pickups::process(Game& game, Pickup& p) {
  if (p.state == kLive) {
    p.fade = 0;
    if (!touching(game, p)) {  // never while the player is dead or busted
      // A non-positive timer never counts down, so only timed pickups expire, starting their fade
      // at 3.
      if (p.timer > 0) {
        p.timer = static_cast<int16_t>(p.timer - 2);
        if (p.timer <= 0) {
          p.state = kLeaving;
          p.timer = -1;
          p.fade = 3;
        }
      }
    } else {
      collect(game, p);
    }
  } else if (p.state == kTaken) {
    // A taken pickup with time left is remembered, and a fade already running is not restarted.
    if (p.timer > 0) addToCollected(p);
    p.state = kLeaving;
    if (p.fade == 0) p.fade = 3;
  }
  // From 3 the fade reaches 29 in 13 ticks and −1 on the 14th.
  if (p.fade > 0 && p.fade < kFadeEnd) {
    p.fade = static_cast<int8_t>(p.fade + 2);
  } else if (p.fade == kFadeEnd) {
    p.fade = -1;
  }
}

void Pickups::addToCollected(const Pickup& p) {
  // Takes a free slot first, otherwise overwrites the entry with the lowest timer.
  auto slot = std::find_if(collected.begin(), collected.end(), [](const Collected& c) { return !c.inUse; });
  if (slot == collected.end())
    slot = std::min_element(collected.begin(), collected.end(),
                            [](const Collected& a, const Collected& b) { return a.timer < b.timer; });
  *slot = {p.pos[0], p.pos[1], static_cast<uint8_t>(p.type), 1, p.timer};
}

// ---------------------------------------------------------------------------
// Drawing.

void Pickups::emitQuads(const Game& game, VertexSink& sink, const float right[3], const float up[3], int texWidth,
                        int texHeight) const {
  const uint32_t c = game.tickCount;
  // A triangle wave: ticks 0..15 rise 15..30 and ticks 16..31 fall 30..15, so live pickups pulse
  // in grey 120..240.
  const int level = (c & 16) == 0 ? 15 + int(c % 16) : 46 - int(c % 32);
  sink.begin(VertexSink::Quads);
  for (const Pickup& p : pickups) {
    if (p.state != kLive && p.fade <= 0) continue;
    int texture = 0;
    uint16_t r[4] = {};
    if (!Assets_PickupSprite(p.sprite, texture, r) || r[3] == 0) continue;
    if (p.state == kLive) {
      const auto grey = static_cast<uint8_t>(8 * level);
      sink.colour(grey, grey, grey, 255);
    } else {
      // Fade 3 gives alpha 230 and fade 29 gives 16.
      const int ratio = (31 - p.fade) * 4096 / 31;
      sink.colour(248, 248, 248, static_cast<uint8_t>(ratio * 255 / 4096));
    }
    // Type 7 has a half-height of 1 unit and the others 1.5. The half-width keeps the rect's
    // aspect, so a 32 × 64 rect at 1.5 is 0.75 wide.
    const float s = p.type == 7 ? 1.0f : 1.5f;
    const float hw = s * float(r[2]) / float(r[3]);
    const float centre[3] = {float(p.pos[0]) / kUnit, float(p.pos[1]) / kUnit, float(p.pos[2]) / kUnit + 1.0f};
    const float u0 = float(r[0]) / float(texWidth), u1 = float(r[0] + r[2]) / float(texWidth);
    const float v0 = float(r[1]) / float(texHeight), v1 = float(r[1] + r[3]) / float(texHeight);
    const auto corner = [&](float a, float b, float u, float v) {
      sink.vertex(centre[0] + a * right[0] + b * up[0], centre[1] + a * right[1] + b * up[1],
                  centre[2] + a * right[2] + b * up[2], u, v);
    };
    // The corners are built along the camera's right and up vectors, so each quad faces the
    // camera, lifted 1 unit above the pickup.
    corner(-hw, s, u0, v0);
    corner(-hw, -s, u0, v1);
    corner(hw, -s, u1, v1);
    corner(hw, s, u1, v0);
  }
  sink.end();
}

void Pickups::render(const Game& game, const WorldCamera& camera) {
  int texture = 0;
  uint16_t rect[4] = {};
  // Sprite 0 only finds the sheet, and its size is used for every pickup's texture coordinates.
  if (!Assets_PickupSprite(0, texture, rect)) return;
  const uint32_t name = Assets_Texture(texture);
  int w = 256, h = 256;  // kept when the size is unknown
  Assets_TextureSize(texture, &w, &h);
  if (name == 0 || w <= 0 || h <= 0) return;
  // The pushed attribute groups restore enables, blend function, depth mask, texture binding and
  // current colour on pop.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  emitQuads(game, GlVertices(), camera.right, camera.up, w, h);
  glPopAttrib();
}
