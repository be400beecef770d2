#include "hud/devui.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/hud.h"
#include "plugins/plugins.h"
#include "zoq_host_api.h"

namespace DevUi {
namespace {

float snap(float v) { return std::floor(v + 0.5f); }

// How far the edge of a circle of radius r lies inside its bounding box at
// the middle of pixel row i (counted from the box's edge).
float circleInset(float r, float i) {
  const float d = r - i - 0.5f;
  return std::max(0.0f, r - std::sqrt(std::max(0.0f, r * r - d * d)));
}

// Whether a row whose edges are inset by d (its full span starting
// k = ceil(d) in) has a partly covered pixel before the span.
bool hasEdgePixel(float d, float k) { return k - d > 0.01f && k >= 1; }

// The n x n top-left corner of a rounded rectangle of radius R, as alpha
// bytes: what the rows of rowSpan paint there.
void cornerPixels(float R, int n, unsigned colour, unsigned char* out) {
  const unsigned char full = colour & 0xFF;
  for (int i = 0; i < n; ++i) {
    const float d = circleInset(R, static_cast<float>(i));
    const float k = std::ceil(d);
    const unsigned char edge = hasEdgePixel(d, k) ? alpha(colour, k - d) & 0xFF : 0;
    for (int j = 0; j < n; ++j) out[i * n + j] = j >= k ? full : j == k - 1 ? edge : 0;
  }
}

// Rounded corners as pictures: the top-left n x n pixels of a rounded
// rectangle of radius R in a colour of alpha a, byte for byte as its rows
// would paint them, in one alpha texture. Four textured squares then take
// the place of 2n rows of up to three rectangles each: on a software
// renderer every rectangle costs far more than its pixels when it is one
// row high.
// Texel (0, 0) is opaque, and a plain rectangle's texture coordinates
// (all 0) read it, so rows and corners go in one draw call.
class CornerAtlas {
 public:
  struct Block {
    float u0, v0, u1, v1;
  };

  unsigned texture() {
    if (!texture_) create();
    return texture_;
  }

  // The block of (R, a), made on first use; null when the atlas is full.
  const Block* block(float R, int n, unsigned colour) {
    const auto key = std::make_pair(R, colour & 0xFF);
    if (auto it = blocks_.find(key); it != blocks_.end()) return &it->second;
    if (x_ + n > kSize) x_ = 0, y_ += shelf_, shelf_ = 0;
    if (y_ + n > kSize) return nullptr;
    std::vector<unsigned char> pixels(static_cast<size_t>(n) * n);
    cornerPixels(R, n, colour, pixels.data());
    glBindTexture(GL_TEXTURE_2D, texture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x_, y_, n, n, GL_ALPHA, GL_UNSIGNED_BYTE, pixels.data());
    const float k = 1.0f / kSize;
    const Block b{x_ * k, y_ * k, (x_ + n) * k, (y_ + n) * k};
    x_ += n, shelf_ = std::max(shelf_, n);
    return &blocks_.emplace(key, b).first->second;
  }

 private:
  static constexpr int kSize = 1024;

  void create() {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    std::vector<unsigned char> pixels(static_cast<size_t>(kSize) * kSize);
    pixels[0] = 0xFF;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kSize, kSize, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels.data());
  }

  GLuint texture_ = 0;
  std::map<std::pair<float, unsigned>, Block> blocks_;
  int x_ = 1, y_ = 0, shelf_ = 1;  // the next free place; the opaque texel comes first
};

CornerAtlas g_corners;

// The rectangles of the shapes drawn so far, painted together by paint() in
// one draw call; untextured, which costs less per pixel, when no corner
// picture is among them. Kept between calls so that it stops allocating
// once it has grown.
std::vector<HudRect> g_rects;
bool g_hasCorners = false;

void paint() {
  Hud_Rects(g_rects, g_hasCorners ? g_corners.texture() : 0);
  g_rects.clear();
  g_hasCorners = false;
}

void rect(float x, float y, float w, float h, unsigned colour) { g_rects.push_back({x, y, w, h, colour}); }

// Degenerate rectangles draw nothing (a negative width would still cover
// pixels).
void fill(float x, float y, float w, float h, unsigned colour) {
  if (w > 0 && h > 0) rect(x, y, w, h, colour);
}

// One pixel row of a shape spanning x .. x + w whose edges are inset by d:
// the fully covered middle and the two partly covered edge pixels.
void rowSpan(float x, float y, float w, float d, unsigned colour) {
  const float k = std::ceil(d);
  fill(x + k, y, w - 2 * k, 1, colour);
  if (hasEdgePixel(d, k)) {
    const unsigned edge = alpha(colour, k - d);
    rect(x + k - 1, y, 1, 1, edge);
    rect(x + w - k, y, 1, 1, edge);
  }
}

struct ButtonLook {
  float textSize, tracking, margin;
};

ButtonLook buttonLook(int size) {
  if (size == 0) return {10, 0.05f, 12};
  if (size == 2) return {14, 0.2f, 32};
  return {11, 0.05f, 16};
}

// 0 stands for "not drawn".
struct ButtonColours {
  unsigned fill, outline, label;
};

// [variant][normal, hot, disabled]
constexpr ButtonColours kButtonColours[4][3] = {
    {{0, 0x121212FF, 0x808080FF}, {0, 0xF8F8F8FF, 0xF8F8F8FF}, {0, 0x12121266, 0x80808066}},
    {{0xF8F8F8FF, 0, 0x000000FF}, {0xF8F8F8E6, 0, 0x000000FF}, {0xF8F8F866, 0, 0x00000066}},
    {{0, 0, 0x808080FF}, {0x060606FF, 0, 0xF8F8F8FF}, {0, 0, 0x80808066}},
    {{0, 0xCF404080, 0xCF4040FF}, {0xCF4040FF, 0, 0xFCFCFCFF}, {0, 0xCF404033, 0xCF404066}},
};

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool isLead(char c) { return static_cast<unsigned char>(c) >= 0xC0; }

}  // namespace

unsigned alpha(unsigned colour, float f) {
  const float a = std::clamp(static_cast<float>(colour & 0xFF) * f + 0.5f, 0.0f, 255.0f);
  return (colour & 0xFFFFFF00u) | static_cast<unsigned>(a);
}

namespace {

// A rounded rectangle (snapped, radius R, n = ceil(R)) as four corner
// pictures and the three plain rectangles between them: the same pixels as
// its rows. Only where the corners do not meet, and while the atlas has
// room.
bool addCorners(float x, float y, float w, float h, float R, int n, unsigned colour) {
  const float N = static_cast<float>(n);
  if (w < 2 * N || h < 2 * N) return false;
  const CornerAtlas::Block* b = g_corners.block(R, n, colour);
  if (!b) return false;
  const unsigned opaque = colour | 0xFF;  // the picture holds the alpha
  g_hasCorners = true;
  g_rects.push_back({x, y, N, N, opaque, b->u0, b->v0, b->u1, b->v1});
  g_rects.push_back({x + w - N, y, N, N, opaque, b->u1, b->v0, b->u0, b->v1});
  g_rects.push_back({x, y + h - N, N, N, opaque, b->u0, b->v1, b->u1, b->v0});
  g_rects.push_back({x + w - N, y + h - N, N, N, opaque, b->u1, b->v1, b->u0, b->v0});
  fill(x + N, y, w - 2 * N, N, colour);
  fill(x, y + N, w, h - 2 * N, colour);
  fill(x + N, y + h - N, w - 2 * N, N, colour);
  return true;
}

void addRoundRect(float x, float y, float w, float h, float r, unsigned colour) {
  if (w <= 0 || h <= 0) return;
  x = snap(x), y = snap(y), w = snap(w), h = snap(h);
  const float R = std::min({h / 2, w / 2, r});
  const int n = static_cast<int>(std::ceil(R));
  if (n < 1) {
    fill(x, y, w, h, colour);
    return;
  }
  if (addCorners(x, y, w, h, R, n, colour)) return;
  for (int i = 0; i < n && i < h / 2; ++i) {
    const float inset = circleInset(R, static_cast<float>(i));
    rowSpan(x, y + i, w, inset, colour);
    if (y + h - i - 1 > y + i) rowSpan(x, y + h - i - 1, w, inset, colour);
  }
  fill(x, y + n, w, h - 2 * n, colour);
}

void addFrame(float x, float y, float w, float h, float r, float t, unsigned colour) {
  if (w <= 0 || h <= 0) return;
  x = snap(x), y = snap(y), w = snap(w), h = snap(h);
  const int T = static_cast<int>(t);
  const float R = std::min({h / 2, w / 2, r});
  const float Ri = std::max(0.0f, R - t);
  const int n = std::max(static_cast<int>(std::ceil(R)), T);
  for (int j = 0; j < n && j < h / 2; ++j) {
    const float oi = R > j ? circleInset(R, static_cast<float>(j)) : 0.0f;
    const float rows[2] = {y + j, y + h - j - 1};
    const int count = rows[1] > rows[0] ? 2 : 1;
    for (int m = 0; m < count; ++m) {
      if (j < t) {
        rowSpan(x, rows[m], w, oi, colour);
        continue;
      }
      const int k = j - T;
      const float ii = Ri > k ? circleInset(Ri, static_cast<float>(k)) : 0.0f;
      const float s = std::ceil(ii + t) - std::floor(oi);
      fill(x + std::floor(oi), rows[m], s, 1, colour);
      fill(x + w - std::floor(oi) - s, rows[m], s, 1, colour);
    }
  }
  if (h - 2 * n > 0) {
    fill(x, y + n, t, h - 2 * n, colour);
    fill(x + w - t, y + n, t, h - 2 * n, colour);
  }
}

void addLine(float x1, float y1, float x2, float y2, float t, unsigned colour) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float length2 = dx * dx + dy * dy;
  if (length2 == 0) return;
  const float reach2 = t * t / 4;
  static constexpr float kOffsets[4] = {0.125f, 0.375f, 0.625f, 0.875f};
  const float yEnd = std::max(y1, y2) + t, xEnd = std::max(x1, x2) + t;
  for (float py = std::floor(std::min(y1, y2) - t); py < yEnd; ++py) {
    for (float px = std::floor(std::min(x1, x2) - t); px < xEnd; ++px) {
      int count = 0;
      for (float oy : kOffsets) {
        for (float ox : kOffsets) {
          const float sx = px + ox - x1, sy = py + oy - y1;
          const float u = std::clamp((sx * dx + sy * dy) / length2, 0.0f, 1.0f);
          const float ex = sx - u * dx, ey = sy - u * dy;
          if (ex * ex + ey * ey <= reach2) ++count;
        }
      }
      if (count > 0) rect(px, py, 1, 1, alpha(colour, count / 16.0f));
    }
  }
}

}  // namespace

void roundRect(float x, float y, float w, float h, float r, unsigned colour) {
  addRoundRect(x, y, w, h, r, colour);
  paint();
}

void frame(float x, float y, float w, float h, float r, float t, unsigned colour) {
  addFrame(x, y, w, h, r, t, colour);
  paint();
}

void line(float x1, float y1, float x2, float y2, float t, unsigned colour) {
  addLine(x1, y1, x2, y2, t, colour);
  paint();
}

void iconX(float x, float y, float size, unsigned colour) {
  const float s = size / 24;
  addLine(x + 18 * s, y + 6 * s, x + 6 * s, y + 18 * s, 2 * s, colour);
  addLine(x + 6 * s, y + 6 * s, x + 18 * s, y + 18 * s, 2 * s, colour);
  paint();
}

void iconCheck(float x, float y, float size, float thickness, unsigned colour) {
  const float s = size / 24;
  addLine(x + 20 * s, y + 6 * s, x + 9 * s, y + 17 * s, thickness * s, colour);
  addLine(x + 9 * s, y + 17 * s, x + 4 * s, y + 12 * s, thickness * s, colour);
  paint();
}

void iconChevron(float x, float y, float size, bool right, unsigned colour) {
  const float s = size / 24;
  const float a = x + (right ? 15 : 9) * s, b = x + (right ? 9 : 15) * s;
  addLine(b, y + 18 * s, a, y + 12 * s, 2 * s, colour);
  addLine(a, y + 12 * s, b, y + 6 * s, 2 * s, colour);
  paint();
}

void card(float x, float y, float w, float h) {
  const float sx = x + 12, sy = y + 37, sw = w - 24, sh = h - 24;
  // Coverage of a Gaussian blur of sigma 25 at 16 steps of 6.25 pixels.
  double c[17];
  for (int i = 0; i < 16; ++i) c[i] = 0.35 * std::erfc(((i + 0.5) * 6.25 - 50) / 35.35534);
  c[16] = 0;
  const ZoqHostApi* api = Plugins_HostApi();
  const float clips[4][4] = {{x - 150, y, 150, h + 150},
                             {x + w, y, 150, h + 150},
                             {x, y + h, w, 150},
                             {x - 150, y - 150, w + 300, 150}};
  for (const auto& clip : clips) {
    api->set_clip(clip[0], clip[1], clip[2], clip[3]);
    for (int n = 16; n >= 1; --n) {
      // Stacked layers add up to the coverage c[n - 1].
      const double a = 1 - (1 - c[n - 1]) / (1 - c[n]);
      if (a <= 0) continue;
      const float e = n * 6.25f - 50;
      if (sw + 2 * e <= 0 || sh + 2 * e <= 0) continue;
      addRoundRect(sx - e, sy - e, sw + 2 * e, sh + 2 * e, std::max(0.0f, 4 + e),
                   static_cast<unsigned>(a * 255 + 0.5));
    }
    paint();
  }
  api->set_clip(0, 0, 0, 0);
  addRoundRect(x, y, w, h, 16, 0x010101F2);
  addFrame(x, y, w, h, 16, 1, 0x121212FF);
  paint();
}

void text(float x, float y, float size, float tracking, int flags, unsigned colour, const char* utf8) {
  Hud_UiText(x, y, size, tracking, flags, colour, utf8 ? utf8 : "");
}

float textWidth(float size, float tracking, int flags, const char* utf8) {
  return Hud_UiTextWidth(size, tracking, flags, utf8 ? utf8 : "");
}

void textFit(float x, float y, float size, float tracking, int flags, unsigned colour, const char* utf8,
             float maxWidth) {
  std::string shown = utf8 ? utf8 : "";
  if (textWidth(size, tracking, flags, shown.c_str()) <= maxWidth) {
    text(x, y, size, tracking, flags, colour, shown.c_str());
    return;
  }
  for (;;) {
    if (!shown.empty()) shown.pop_back();
    while (!shown.empty() && isContinuation(shown.back())) shown.pop_back();
    if (!shown.empty() && isLead(shown.back())) shown.pop_back();
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    const std::string candidate = shown + "\u2026";
    if (textWidth(size, tracking, flags, candidate.c_str()) <= maxWidth) {
      text(x, y, size, tracking, flags, colour, candidate.c_str());
      return;
    }
    if (shown.empty()) return;
  }
}

void titleBar(float x, float y, float w, const char* title, const char* badge, bool hover, float outClose[4]) {
  const float cx = x + w - 8 - 28, cy = y + 6;
  Hud_Rect(x + 1, y + 39, w - 2, 1, 0x121212FF);
  textFit(x + 16, y + 11.75f, 11, 0.3f, 3, 0xF8F8F8FF, title, (cx - 12) - (x + 16));
  if (badge && *badge) {
    const float bx = x + 16 + textWidth(11, 0.3f, 3, title) + 12;
    const float bw = 16 + textWidth(10, 0.05f, 0, badge);
    if (bx + bw < cx - 12) {
      frame(bx, y + 9.5f, bw, 21, 10.5f, 1, 0x121212FF);
      text(bx + 8, y + 12.5f, 10, 0.05f, 0, 0x808080FF, badge);
    }
  }
  if (hover) roundRect(cx, cy, 28, 28, 14, 0x060606FF);
  const unsigned icon = hover ? 0xF8F8F8FF : 0x808080FF;
  line(cx + 17.5f, cy + 10.5f, cx + 10.5f, cy + 17.5f, 1.1666666f, icon);
  line(cx + 10.5f, cy + 10.5f, cx + 17.5f, cy + 17.5f, 1.1666666f, icon);
  outClose[0] = cx, outClose[1] = cy, outClose[2] = 28, outClose[3] = 28;
}

float buttonWidth(int size, const char* label) {
  const ButtonLook look = buttonLook(size);
  return textWidth(look.textSize, look.tracking, 3, label) + 2 * look.margin;
}

void button(float x, float y, float w, float h, int variant, int size, bool hover, bool down, bool disabled,
            const char* label) {
  if (hover && down && !disabled) {
    x += 0.015f * w, y += 0.015f * h;
    w *= 0.97f, h *= 0.97f;
  }
  const int state = disabled ? 2 : hover ? 1 : 0;
  const ButtonColours& colours = kButtonColours[variant >= 1 && variant <= 3 ? variant : 0][state];
  if (colours.fill) roundRect(x, y, w, h, h / 2, colours.fill);
  if (colours.outline) frame(x, y, w, h, h / 2, 1, colours.outline);
  const ButtonLook look = buttonLook(size);
  const float labelWidth = textWidth(look.textSize, look.tracking, 3, label);
  textFit(x + (w - std::min(w - 16, labelWidth)) / 2, y + (h - 1.5f * look.textSize) / 2, look.textSize,
          look.tracking, 3, colours.label, label, w - 16);
}

void check(float x, float y, float size, bool ticked, bool hover) {
  const float top = y + (size - 16) / 2;
  if (!ticked) {
    frame(x, top, 16, 16, 5, 1, hover ? 0x808080FF : 0x121212FF);
    return;
  }
  roundRect(x, top, 16, 16, 5, 0xF8F8F8FF);
  line(x + 12, top + 5, x + 6.5f, top + 10.5f, 1.5f, 0x000000FF);
  line(x + 6.5f, top + 10.5f, x + 4, top + 8, 1.5f, 0x000000FF);
}

void field(float x, float y, float w, float h, bool hover, bool focused) {
  roundRect(x, y, w, h, h / 2, 0x000000FF);
  if (hover && !focused) {
    frame(x, y, w, h, h / 2, 1, 0x808080FF);
    return;
  }
  frame(x, y, w, h, h / 2, 1, 0x121212FF);
  if (focused) frame(x - 4, y - 4, w + 8, h + 8, (h + 8) / 2, 2, 0x9E9E9EFF);
}

}  // namespace DevUi
