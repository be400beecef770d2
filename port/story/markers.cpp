/*
 * Loads the marker colour table from a small data file and the glow texture number from a game.pak
 * directory entry, then draws two marker shapes with fixed-function OpenGL. Colours are 15-bit,
 * five bits per channel. colour and paletteColour fall back to white whenever the table did not
 * load. renderMarker3D and renderChevrons each set their own blend and depth state and reset depth
 * writes and blending when done, and both animate from the tick passed in.
 */
#include "story/markers.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/assets.h"
#include "engine/datafile.h"
#include "engine/le.h"
#include "engine/pak.h"

namespace {

// The file's exact size: 8 magic bytes, 11 colours of 3 bytes at offsets 8..40, then 9 palette
// bytes from offset 41.
constexpr size_t kTableSize = 50;
// Only the first 8 bytes are compared, so the terminator plays no part.
constexpr char kMagic[] = "ZOQMARK2";
constexpr uint16_t kWhite = 0x7FFF;
constexpr size_t kMarkersSlot = 26;  // u16 in the directory: the markers entry

struct Rgba {
  float r, g, b, a;
};

// Each 5-bit channel is divided by 31, so 0x7FFF gives 1, 1, 1.
Rgba toFloats(uint16_t colour, float alpha) {
  return {static_cast<float>(colour & 31) / 31.0f, static_cast<float>((colour >> 5) & 31) / 31.0f,
          static_cast<float>((colour >> 10) & 31) / 31.0f, alpha};
}

// Each 5-bit channel with bit 4 set goes to 31, any other gains 15.
uint16_t brighten(uint16_t colour) {
  // Red 5 with zero green and blue comes out as 20, 15, 15. A channel of 16 or more saturates at
  // 31.
  uint16_t out = 0;
  for (int shift = 0; shift <= 10; shift += 5) {
    const int c = (colour >> shift) & 31;
    out |= static_cast<uint16_t>(((c & 16) != 0 ? 31 : c + 15) << shift);
  }
  return out;
}

// One horizontal textured square of half-width `half` (4.12) at the alpha
// (0..31).
void flatSquare(const int* position, uint16_t colour, int half, unsigned alpha) {
  // Each channel moves into the top five bits of a byte (0..248). The mask drops the bits of the
  // higher channels that the shift carries along.
  const int red = (colour << 3) & 255;
  const int green = ((colour >> 5) << 3) & 255;
  const int blue = ((colour >> 10) << 3) & 255;
  // The 0..31 alpha goes to 0..255 in 4.12 steps. 31 gives 255, and 16 gives 131.
  const int a = static_cast<int>(((alpha << 12) / 31 * 255) >> 12);
  glColor4ub(static_cast<GLubyte>(red), static_cast<GLubyte>(green), static_cast<GLubyte>(blue),
             static_cast<GLubyte>(a));
  const float x0 = static_cast<float>(position[0] - half) / 4096.0f;
  const float y0 = static_cast<float>(position[1] - half) / 4096.0f;
  const float s = 2.0f * static_cast<float>(half) / 4096.0f;
  // Depth is derived from z as (z × 16 + 32768) / 65536, so z 0 lands at 0.5.
  const float z = static_cast<float>(position[2] * 16 + 32768) / 65536.0f;
  // Two corners at x0 and then two at x0 + s make the strip's two triangles cover the whole
  // square.
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2f(0, 0);
  glVertex3f(x0, y0, z);
  glTexCoord2f(0, 1);
  glVertex3f(x0, y0 + s, z);
  glTexCoord2f(1, 0);
  glVertex3f(x0 + s, y0, z);
  glTexCoord2f(1, 1);
  glVertex3f(x0 + s, y0 + s, z);
  glEnd();
}

// halfWidth is 4.12, baseOffset is where the scroll starts, count is the number of chevrons, lit
// says whether one chevron is brightened in turn, and faded is the index whose alpha falls.
struct ChevronStyle {
  int halfWidth;
  int baseOffset;
  int count;
  bool lit;
  int faded;
};

// An unknown style returns false and renderChevrons draws nothing. With size 4096, style 0 gives a
// half-width of 3072.
bool chevronStyle(int style, int size, ChevronStyle& out) {
  switch (style) {
    case 0: out = {size * 3 / 4, -8192, 4, true, 3}; return true;
    case 1: out = {size / 2, -8192, 4, true, 3}; return true;
    case 2: out = {size / 2, -4096, 2, false, 1}; return true;
    default: return false;
  }
}

}  // namespace

bool Markers::load(const std::string& dataDir) {
  std::vector<uint8_t> bytes;
  // valid needs the read, the exact size and the magic, all three.
  valid = Data_ReadAll(dataDir + "/marker_tables.bin", bytes) && bytes.size() == kTableSize &&
          std::memcmp(bytes.data(), kMagic, 8) == 0;
  if (valid) {
    for (int i = 0; i < 11; ++i) {
      const uint8_t* t = &bytes[8 + 3 * i];
      colours[i] = static_cast<uint16_t>(t[0] | t[1] << 5 | t[2] << 10);
    }
    std::memcpy(palette, &bytes[41], sizeof palette);
  }

  std::vector<uint8_t> entry;
  // The texture number is bytes 4..5 of the entry and is read whether or not the table loaded. If
  // the entry cannot be read, the result rests on a number kept from an earlier load.
  if (Pak_ReadDirectoryEntry(Assets_Pak(), static_cast<PakSlot>(kMarkersSlot), kPakDirectoryMin, entry) &&
      entry.size() >= 6) {
    textureId = le16(&entry[4]);
    return valid;
  }
  return valid && textureId >= 0;
}

std::string Markers::loadFailure() const {
  std::string lines;
  if (!valid) {
    lines += "marker_tables.bin missing or invalid: markers are white (port the game again with the Dizoda)\n";
  }
  if (textureId < 0) lines += "game.pak markers entry missing or short: no ground markers\n";
  return lines;
}

uint16_t Markers::colour(int index) const {
  // The unsigned cast sends negative indices to white along with those above 10.
  return valid && static_cast<unsigned>(index) <= 10 ? colours[index] : kWhite;
}

uint16_t Markers::paletteColour(int position) const {
  if (!valid) return kWhite;
  // Radar positions outside 4..12 take colour 2, and a palette byte above 10 gives white.
  if (position < 4 || position > 12) return colours[2];
  const uint8_t index = palette[position - 4];
  return index <= 10 ? colours[index] : kWhite;
}

void Markers::renderMarker3D(const int* position, int colourIndex, int size, unsigned tick) const {
  if (textureId < 0) return;
  const unsigned texture = Assets_Texture(textureId);
  if (texture == 0) return;
  const uint16_t c = colour(colourIndex);
  // f is the 16-tick phase in 4.12 (0..3840), and h is about 0.8 of size. l runs from 1 at phase 0
  // to 29 at phase 15, so the lower square fades in while the upper one (31 − l) fades out.
  const int f = static_cast<int>(tick & 15) * 256;
  const int h = static_cast<int>((int64_t{size} * 3276) >> 12);
  const unsigned l = static_cast<unsigned>((f * 30 + 4096) >> 12);

  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  // Additive blending with depth testing but no depth writes lets the glow show over what is
  // behind it without hiding what is drawn later.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  // The two squares sit about 0.1 and 0.2 units above the position. The lower one's half-width
  // shrinks from 2h to about 1.06h over the cycle.
  const int lower[3] = {position[0], position[1], position[2] + 409};
  flatSquare(lower, c, static_cast<int>((int64_t{8192 - f} * h) >> 12), l);
  const int upper[3] = {position[0], position[1], position[2] + 819};
  flatSquare(upper, c, h, 31 - l);

  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

void Markers::renderChevrons(const int* position, int colourIndex, short heading, int style, int size,
                             unsigned tick) const {
  ChevronStyle s;
  if (!chevronStyle(style, size, s)) return;
  const uint16_t base = colour(colourIndex);
  const uint16_t lit = brighten(base);
  const int t = static_cast<int>(tick & 7);
  // The chevrons scroll 1/8 unit a tick, and after 8 ticks they have moved exactly the 4096
  // spacing, so the loop joins up. Style 0 at tick 3 starts at −6656.
  const int b = t * 512 + s.baseOffset;

  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(static_cast<float>(position[0]) / 4096.0f, static_cast<float>(position[1]) / 4096.0f,
               static_cast<float>(position[2] + 3931) / 4096.0f);
  // The heading is turned half a turn, read as a signed 16-bit angle and converted to radians for
  // a rotation about z.
  const double a = static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(heading + 0x8000))) * 2.0 *
                   std::numbers::pi / 65536.0;
  const float ca = static_cast<float>(std::cos(a));
  const float sa = static_cast<float>(std::sin(a));
  const float rotation[16] = {ca, -sa, 0, 0, sa, ca, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glMultMatrixf(rotation);
  glScalef(2, 2, 1);

  const float w = static_cast<float>(s.halfWidth) / 4096.0f;
  // The lit index advances every 4 ticks through 0..3, so with four chevrons each one is
  // brightened in turn.
  const unsigned litChevron = (tick % 16) >> 2;
  for (int k = 0; k < s.count; ++k) {
    const float y0 = static_cast<float>(b + 4096 * k) / 4096.0f;
    const float y1 = y0 + 1.0f;
    const float y2 = y0 + 2.0f;
    // The first chevron fades in from 1/31 to 15/31 while the faded one falls from 16/31 to 2/31.
    // The others hold at 16/31, so the ends cross-fade as the row scrolls.
    const float alpha = k == 0       ? static_cast<float>(2 * t + 1) / 31.0f
                        : k == s.faded ? static_cast<float>(16 - 2 * t) / 31.0f
                                       : 16.0f / 31.0f;
    const Rgba c = toFloats(s.lit && static_cast<unsigned>(k) == litChevron ? lit : base, alpha);
    glColor4f(c.r, c.g, c.b, c.a);
    // Each arm is a quad of two triangles. The right arm runs from (w, y0..y1) to (0, y1..y2) and
    // the left arm mirrors it, making a chevron pointing along +y.
    const float tris[12][2] = {{w, y1},  {w, y0},  {0, y2},  {w, y0},  {0, y1},  {0, y2},
                               {0, y2},  {0, y1},  {-w, y1}, {0, y1},  {-w, y0}, {-w, y1}};
    glBegin(GL_TRIANGLES);
    for (const auto& v : tris) glVertex3f(v[0], v[1], 0.0f);
    glEnd();
  }

  glPopMatrix();
  glColor4f(1, 1, 1, 1);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}
