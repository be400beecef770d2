/*
 * Plays the comic pages of a cutscene sequence. load reads an image table and a sprite table from
 * the pak, and begin resets every slot and picks the sequence's subtitle table. Each tick, process
 * copies the sequence's background, sprite and text tracks into this object's slots and clears the
 * tracks' change flags so that each change is taken once. render draws the slots with
 * immediate-mode OpenGL in a 1024 × 768 space that keeps the window's height and is centred across
 * its width. stop and end hide the page and remove the HUD subtitle.
 */
#include "story/comicscreen.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/assets.h"
#include "engine/gametext.h"
#include "engine/le.h"
#include "engine/os_sdl.h"
#include "engine/pak.h"
#include "engine/tbq.h"
#include "world/timecycle.h"

namespace {

// The comic space is 1024 × 768 units. Panels start at y 133 and are 512 units high.
constexpr float kSpace = 1024.0f, kSpaceHeight = 768.0f;
constexpr float kTileScale = 2.1333332f;
constexpr int kPanelY = 133, kPanelHeight = 512;
constexpr int kSubtitleFont = 2, kSubtitleY = 678;
// Control characters that buildText puts in front of subtitle text.
constexpr char16_t kTypingDelay = 0xFEF1;
constexpr char16_t kPause = 0xFEF9;

// Each record is five little-endian 16-bit fields. Any failed pak step yields an empty table,
// which makes loadTables fail.
std::vector<ComicScreen::Record> readTable(Pak& pak, PakSlot slot) {
  std::vector<ComicScreen::Record> records;
  uint32_t entry = 0, size = 0;
  std::vector<uint8_t> bytes;
  if (!Pak_DirectoryEntry(pak, slot, kPakDirectoryMinComics, &entry) || !pak.sizeBytes(entry, &size) ||
      !pak.read(entry, bytes))
    return records;
  // Uses the smaller of the reported and the read size; a partial record at the end is ignored.
  const size_t count = std::min<size_t>(size, bytes.size()) / ComicScreen::kRecordSize;
  records.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = &bytes[i * ComicScreen::kRecordSize];
    records.push_back({le16(r), le16(r + 2), le16(r + 4), le16(r + 6), le16(r + 8)});
  }
  return records;
}

// Index 0 and indices past the end select nothing.
std::optional<ComicScreen::Record> pick(const std::vector<ComicScreen::Record>& table, int index) {
  // Index 0 means no image.
  if (index <= 0 || size_t(index) >= table.size()) return std::nullopt;
  return table[size_t(index)];
}

// The left edge of the comic space in a window: the 1024 units centred.
float spaceLeft(int width, int height) { return -(kSpaceHeight * float(width) / float(height) - kSpace) / 2.0f; }

// Four bytes in the order glColor4ubv reads.
struct Rgba {
  uint8_t c[4];
};

// A time-cycle colour (red in the lowest byte) scaled by opacity and fade.
Rgba shade(uint32_t colour, uint8_t opacity, float fade) {
  // Each byte is scaled by opacity / 255 and by fade, then capped at 255: channel 200 with opacity
  // 128 and fade 0.5 gives 50.
  Rgba out{};
  for (int i = 0; i < 4; ++i) {
    const float v = float(colour >> (8 * i) & 0xFF) * float(opacity) / 255.0f * fade;
    out.c[i] = uint8_t(std::min(v, 255.0f));
  }
  return out;
}

// GL blends the top colour into the bottom colour down the quad. u covers the whole texture, and v
// runs from v0 at the top to v1 at the bottom.
void texturedQuad(uint32_t texture, float left, float top, float right, float bottom, float v0, float v1,
                  const Rgba& topColour, const Rgba& bottomColour) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glColor4ubv(topColour.c);
  glTexCoord2f(0, v0);
  glVertex2f(left, top);
  glTexCoord2f(1, v0);
  glVertex2f(right, top);
  glColor4ubv(bottomColour.c);
  glTexCoord2f(1, v1);
  glVertex2f(right, bottom);
  glTexCoord2f(0, v1);
  glVertex2f(left, bottom);
  glEnd();
}

}  // namespace

bool ComicScreen::load(const std::string& dir) {
  // The folder is kept for the subtitle tables that begin loads later.
  dataDir = dir;
  return loadTables(Assets_Pak());
}

bool ComicScreen::loadTables(Pak& pak) {
  images = readTable(pak, PakSlot::ComicsA);
  sprites = readTable(pak, PakSlot::ComicsB);
  // Both tables must hold records.
  return !images.empty() && !sprites.empty();
}

void ComicScreen::begin(const Sequence& sequence, const TimeCycle& timeCycle) {
  // fade stays 0 until the first process call, so render draws nothing before it. The two gradient
  // colours are taken from the time cycle once, here.
  layers.fill(Quad{});
  spriteSlots.fill(Quad{});
  visibleLayers = 0;
  visibleSprites = 0;
  backgroundLayer = -1;
  layer2Set = false;
  marker = kNoMarker;
  panels.fill(Panel{});
  colourTop = timeCycle.colour(TimeCycle::kComicColourA);
  colourBottom = timeCycle.colour(TimeCycle::kComicColourB);
  fade = 0.0f;
  removeSubtitle();
  processing = true;
  backdrop = false;
  visible = true;
  loadSubtitleTable(sequence.name);
}

void ComicScreen::loadSubtitleTable(const std::string& sequenceName) {
  // The lowercased name is compared with the last one, so the same sequence does not reload. The
  // name is stored even when rejected below, so a rejected name keeps an empty table without
  // another attempt.
  std::string lower = sequenceName;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == subtitleName) return;
  subtitleTable.clear();
  subtitleName = lower;
  // The name comes from the file: it must not lead out of the data folder.
  if (lower.empty() || lower == "cut" || !Sequence::safeName(lower)) return;
  TbqFile table;
  // A table that fails to load leaves no half of itself behind.
  if (table.load(dataDir + "/e_" + lower + ".tbq")) subtitleTable = std::move(table.strings);
}

void ComicScreen::process(Sequence& sequence) {
  // After stop, ticks change nothing.
  if (!processing) return;
  fade = sequence.fade;
  takeSubtitles(sequence);
  takeLayers(sequence);
  takeSprites(sequence);
  const bool layer3Backed = layerVisible(3) && backgroundLayer >= 0;
  const bool panel2Shown = layerVisible(2) && layer2Set && marker != kNoMarker;
  // backdrop is set only when fade is non-zero and something would draw: a visible sprite, layer 3
  // with a background, or layer 2 with a marker.
  backdrop = fade != 0.0f && (visibleSprites != 0 || layer3Backed || panel2Shown);
}

void ComicScreen::takeSubtitles(Sequence& sequence) {
  for (Sequence::TextTrack& track : sequence.textTracks) {
    if (track.textChanged) {
      // A changed text replaces the subtitle, and a new one is built only if the track is shown.
      removeSubtitle();
      if (track.shown) createSubtitle(track);
      track.textChanged = false;
    }
    if (track.visibilityChanged) {
      if (subtitle) subtitle->show(track.shown);
      track.visibilityChanged = false;
    }
  }
  if (sequence.finishPrinting) {
    // The factor follows the screen width, with the same 1500-pixel split as createSubtitle's base
    // scale.
    if (subtitle) HudText::SkipPrinting(subtitle, OS_ScreenGetWidth() > 1500 ? 2.0f : 1.5f);
    sequence.finishPrinting = false;
  }
  // Tells the sequence whether the subtitle is still typing.
  sequence.subtitlePrinting = subtitle && subtitle->printing;
}

void ComicScreen::takeLayers(Sequence& sequence) {
  for (Sequence::BgTrack& track : sequence.bgTracks) {
    // Tracks with a layer outside the slots are skipped, and their change flags stay set.
    if (track.layer < 0 || track.layer >= kLayers) continue;
    Quad& slot = layers[size_t(track.layer)];
    // Offsets have 12 fraction bits and are negated; they are copied every tick.
    slot.x = -float(track.x) / 4096.0f;
    slot.y = -float(track.y) / 4096.0f;
    if (track.imageChanged) {
      const bool shown = track.visible != 0;
      // One bit per layer; render draws only layers whose bit is set.
      visibleLayers = uint16_t(shown ? visibleLayers | 1u << track.layer : visibleLayers & ~(1u << track.layer));
      // A hidden image drops its record; image 0 also picks nothing.
      slot.record = shown ? pick(images, track.image) : std::nullopt;
      if (track.layer == 2) {
        layer2Set = true;
      } else {
        // Any layer other than 2, including 0 and 1, becomes the background, and the last one
        // changed wins. render draws it only while layer 3's bit is set.
        backgroundLayer = track.layer;
      }
      track.imageChanged = false;
    }
    // Cleared without a check because x and y are copied every tick anyway.
    track.offsetChanged = false;
    if (track.panelChanged && (track.layer == 2 || track.layer == 3)) {
      // Panel edges come in units of 4. Left 32 and right 200 give x 128 and width 672. Both 0
      // give the full 1024. Right below left runs to the right edge: left 200 and right 100 give x
      // 800 and width 224.
      const int left = track.left * 4, right = track.right * 4;
      int width = right - left;
      if (track.left == 0 && track.right == 0) {
        width = 1024;
      } else if (track.right < track.left) {
        width = 1024 - left;
      }
      // Layer 2 uses panel 0 and layer 3 uses panel 1; y and height are fixed.
      panels[size_t(track.layer - 2)] = {uint16_t(left), uint16_t(kPanelY), uint16_t(width), uint16_t(kPanelHeight)};
    }
    track.panelChanged = false;
  }
}

void ComicScreen::takeSprites(Sequence& sequence) {
  // Tracks beyond kSprites are ignored.
  const size_t n = std::min<size_t>(sequence.spriteTracks.size(), kSprites);
  for (size_t i = 0; i < n; ++i) {
    Sequence::SpriteTrack& track = sequence.spriteTracks[i];
    Quad& slot = spriteSlots[i];
    const bool shown = track.sprite != 0 && track.visible != 0;
    visibleSprites = shown ? visibleSprites | 1u << i : visibleSprites & ~(1u << i);
    // The record is picked even for a hidden sprite; the visible bit decides whether it is drawn.
    slot.record = pick(sprites, track.sprite);
    // Unlike layer offsets, sprite offsets are not negated.
    slot.x = float(track.x) / 4096.0f;
    slot.y = float(track.y) / 4096.0f;
    slot.opacity = uint8_t(std::clamp(track.opacity, 0, 255));
    // The last track in slot order with marker 1 wins. Only begin resets the marker to none.
    if (track.marker == 1) marker = uint16_t(i);
    track.visibilityChanged = track.positionChanged = track.opacityChanged = false;
  }
}

void ComicScreen::stop(bool keepPage) {
  // With both bit sets cleared, a kept page draws only its black fill at the last fade.
  processing = false;
  visibleLayers = 0;
  visibleSprites = 0;
  removeSubtitle();
  if (!keepPage) {
    visible = false;
    backdrop = false;
  }
}

void ComicScreen::end() {
  // processing is left as it is.
  visible = false;
  backdrop = false;
  removeSubtitle();
}

void ComicScreen::removeSubtitle() {
  if (subtitle) HudText::RemoveSprite(subtitle);
  subtitle.reset();
  subtitleText.clear();
}

std::u16string ComicScreen::buildText(int row, bool wholeText) const {
  // A row outside the table gives empty text and so no subtitle.
  if (row < 0 || size_t(row) >= subtitleTable.size()) return {};
  const std::u16string& entry = subtitleTable[size_t(row)];
  // Text ends at the first NUL.
  const std::u16string text = entry.substr(0, entry.find(u'\0'));
  if (!wholeText) {
    // Without the whole text, only the part after the first line feed is shown, behind a typing
    // delay: "A\nB" gives delay + "B". With no line feed, the whole text is shown.
    const size_t lineFeed = text.find(u'\n');
    return kTypingDelay + (lineFeed == std::u16string::npos ? text : text.substr(lineFeed + 1));
  }
  // Returned unchanged unless it starts with a code in 0xFF03..0xFF0C.
  if (text.empty() || text[0] < 0xFF03 || text[0] > 0xFF0C) return text;
  // A coloured whole text gets a typing delay and a pause before its
  // first reset code, unless another control code comes first.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 0xFEF0 || text[i] > 0xFF00) continue;
    if (text[i] != 0xFF00) break;
    // For 0xFF05 "Hi" 0xFF00 ..., the delay and pause go in at index 3, before 0xFF00.
    return text.substr(0, i) + kTypingDelay + kPause + text.substr(i);
  }
  return text;
}

ComicScreen::SubtitleBox ComicScreen::subtitleBox(int windowWidth, int windowHeight,
                                                    const Sequence::TextTrack& track) {
  // The margin keeps its fraction; only the final edge and width are cut.
  const float m = float(windowWidth) * 10.0f / 1024.0f;
  if (track.wholeText != 0) return {int(m), int(1024.0f - 2.0f * m)};
  // This is the window width in 768-high units, and e is half the excess over 1024, rounded
  // towards zero on both sides: 961 gives -31. For 1920 × 1080: design 1365, e 170, wide 1364, s
  // -151.25.
  const int design = windowWidth * 768 / std::max(windowHeight, 1);
  const int e = design >= 1024 ? (design - 1024) >> 1 : (design - 1023) >> 1;
  const int wide = 1024 + 2 * e;
  const float s = m - float(e);
  // Continuing the 1920 × 1080 example: alignment 1 gives x -151 and w 1326, alignment 2 gives x
  // 549 and w 644, and any other value gives x -151 and w 644.
  if (track.alignment == 1) return {int(s), int(float(wide) - 2.0f * m)};
  if (track.alignment == 2) return {int(s + m + float(wide / 2)), int(float(wide / 2) - 2.0f * m)};
  return {int(s), int(float(wide / 2) - 2.0f * m)};
}

void ComicScreen::createSubtitle(const Sequence::TextTrack& track) {
  subtitleText = buildText(track.row, track.wholeText != 0);
  // Empty text creates no sprite.
  if (subtitleText.empty()) return;
  const int width = OS_ScreenGetWidth(), height = std::max(OS_ScreenGetHeight(), 1);
  const auto [x, w] = subtitleBox(width, height, track);

  GameText::FontManager& fm = GameText::Fonts();
  // Alignment is put back after AddText, but the base scale is reset to 1, not to its previous
  // value.
  const uint32_t justification = fm.alignment;
  fm.alignment = HudText::kJustifyCentre;
  fm.subtitle = true;
  fm.baseScale = width <= 1500 ? 1.5f : 2.0f;
  subtitle = HudText::AddText(subtitleText, kSubtitleFont, x, kSubtitleY, HudText::kStyleOutlined, w, 1, 0, 0xFFFF);
  fm.alignment = justification;
  fm.subtitle = false;
  fm.baseScale = 1.0f;
  // If AddText fails, subtitle stays empty.
  if (!subtitle) return;
  // The gap above the bar is the font's height at the normal scale.
  const float fontHeight = float(fm.fontHeight(kSubtitleFont));
  subtitle->setAnchor(HudText::kAnchorCentred);

  // The bars shrink as the window widens and are gone at 2:1; wider, the
  // formula would go below 0 and put the subtitle under the window's bottom
  // edge, so there it keeps its place at 2:1.
  const float aspect = float(width) / float(height);
  // At 4:3 the bars are 133, at 16:9 they are about 44.3, and at 2:1 they are 0.
  const float bars = std::max(0.0f, 133.0f * ((aspect - 1.3333334f) / -0.6666666f + 1.0f));
  const float block = float(subtitle->text->height);
  // Wider than 4:3, the block sits above the bar with a gap of 1.2 font heights; otherwise it is
  // centred in the bar. At 16:9 with a block of 40 and a font height of 20, y is 659.
  const float y = aspect > 1.34f ? 768.0f - bars - block - 1.2f * fontHeight : 768.0f - bars / 2 - block / 2;
  // A box wider than a text block is laid out narrower and moved right so
  // that it stays centred on the box; only its height is set here.
  subtitle->setPos(subtitle->x, int(y));
  subtitle->show(track.shown);
}

void ComicScreen::scissor(int layer, int width, int height) const {
  // Layer 2 clips to panel 0 and any other layer to panel 1. Comic units become pixels as (x −
  // left edge) × height / 768: at 1920 × 1080, a panel at 0 with width 1024 becomes x 240 and
  // width 1440.
  const Panel& p = panels[size_t(layer == 2 ? 0 : 1)];
  const float s = float(height) / kSpaceHeight, e = spaceLeft(width, height);
  glScissor(int((float(p.x) - e) * s), int(float(p.y) * s), int(float(p.width) * s), int(float(p.height) * s));
}

void ComicScreen::drawBackground(const Quad& slot, float visibleLeft, float visibleRight) const {
  if (!slot.record) return;
  const Record& r = *slot.record;
  const uint32_t texture = Assets_Texture(r.texture);
  // A record whose texture does not load draws nothing.
  if (texture == 0) return;
  const Rgba top = shade(colourTop, slot.opacity, fade), bottom = shade(colourBottom, slot.opacity, fade);
  Rgba middle{};
  // The middle colour is the average, so the two halves form one gradient from top to bottom.
  for (int i = 0; i < 4; ++i) middle.c[i] = uint8_t((top.c[i] + bottom.c[i]) / 2);
  const float w = float(r.width) * kTileScale;
  // Each half is drawn h high, so the tile is 2h: the record height × 2.125 / 2, floored, and
  // capped at 0x7FFF per half.
  const float h = std::min(std::floor(float(r.height) * 2.125f * 0.5f), float(0x7FFF));
  const float left = kTileScale * float(r.x) + slot.x * 4.0f;
  const float t = 768.0f - (float(r.y) + slot.y) * kTileScale + 32.0f - 70.0f;
  const auto tile = [&](float x) {
    texturedQuad(texture, x, t, x + w, t - h, 0.0f, 0.5f, top, middle);
    texturedQuad(texture, x, t - h, x + w, t - 2 * h, 0.5f, 1.0f, middle, bottom);
  };
  // Repeats fill the width on both sides; a tile under one unit wide would
  // never get there, so it is drawn once.
  const float step = std::floor(w);
  if (step < 1.0f) {
    tile(left);
    return;
  }
  // Tile k stands at left + k × step: repeats go left (k < 0) while the
  // edge, measured from slot x × 4 + record x, is above 0, and right while
  // it is below 1024. An offset from the file may put that edge millions of
  // units away, so only the tiles that reach the visible space are drawn.
  const double edge = double(slot.x) * 4.0 + double(r.x);
  // Example with step 100, r.x 0 and slot x 62.5: edge and left are both 250, leftmost is -3 and
  // rightmost is ceil(774 / 100) − 1 = 7.
  const double leftmost = edge > 0.0 ? -std::ceil(edge / step) : 0.0;
  const double rightmost = std::max(0.0, std::ceil((kSpace - edge) / step) - 1.0);
  // In the same example with the visible space -170.67..1194.67, first is max(-3, -5) = -3 and
  // last is min(7, 9) = 7, so tiles from x -50 to 950 are drawn.
  const double first = std::max(leftmost, std::floor((visibleLeft - w - left) / step) + 1.0);
  const double last = std::min(rightmost, std::ceil((visibleRight - left) / step) - 1.0);
  for (double k = first; k <= last; ++k) tile(left + float(k * step));
}

void ComicScreen::drawSprite(const Quad& slot) const {
  if (!slot.record) return;
  const Record& r = *slot.record;
  const uint32_t texture = Assets_Texture(r.texture);
  if (texture == 0) return;
  // All four channels get the same opacity × fade value.
  const uint8_t a = uint8_t(std::min(float(slot.opacity) / 255.0f * fade * 255.0f, 255.0f));
  const Rgba colour{{a, a, a, a}};
  const float left = slot.x * 4.0f + float(r.x), right = left + float(r.width);
  const float top = 768.0f - (float(r.y) + slot.y * 4.0f) + 64.0f - 187.0f, bottom = top - float(r.height);
  texturedQuad(texture, left, top, right, bottom, 0.0f, 1.0f, colour, colour);
}

void ComicScreen::render(int width, int height) const {
  // Nothing is drawn while hidden, for a zero-sized window, or at fade 0.
  if (!visible || width <= 0 || height <= 0 || fade == 0.0f) return;
  glViewport(0, 0, width, height);
  // At 1920 × 1080, the visible space runs from -170.67 to 1194.67.
  const float left = spaceLeft(width, height), right = left + float(width) * kSpaceHeight / float(height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // y runs upwards, so 768 is the top edge.
  glOrtho(left, right, 0, kSpaceHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  glDisable(GL_TEXTURE_2D);
  // A black fill of the whole visible width, with fade as its alpha.
  glColor4f(0, 0, 0, fade);
  glRectf(left, 0, right, kSpaceHeight);

  glEnable(GL_TEXTURE_2D);
  glEnable(GL_SCISSOR_TEST);
  // The background is clipped to panel 1.
  scissor(3, width, height);
  if (layerVisible(3) && backgroundLayer >= 0) drawBackground(layers[size_t(backgroundLayer)], left, right);
  // Sprites are drawn from the last slot down. Slots above the marker lie under layer 2 and are
  // clipped to panel 1; the marker slot and those below it lie over layer 2 and are clipped to
  // panel 0. If no slot index equals the marker, layer 2 is not drawn.
  for (int i = kSprites - 1; i >= 0; --i) {
    if (i == marker) {
      scissor(2, width, height);
      if (layerVisible(2) && layer2Set) drawBackground(layers[2], left, right);
    }
    if (spriteVisible(i)) drawSprite(spriteSlots[size_t(i)]);
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  // Pops the modelview matrix first, then the projection, in reverse order of the pushes, and
  // leaves modelview as the current matrix mode.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}
