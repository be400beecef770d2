/* The mods' drawing helpers (zoq_ui.h). Geometry is in double and every
 * piece handed to `rect` is whole pixels, so a shape looks the same at any
 * position. */
#include "zoq_ui.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

static const char kEllipsis[] = "\xE2\x80\xA6";  /* … */

uint32_t zoq_ui_cover(uint32_t colour, double coverage) {
  double alpha = coverage * (double)(colour & 0xFFu) + 0.5;
  if (alpha > 255.0) alpha = 255.0;
  if (!(alpha > 0.0)) alpha = 0.0;
  return (colour & 0xFFFFFF00u) | (uint32_t)alpha;
}

static double snap(float v) { return floor((double)v + 0.5); }

static double min3(double a, double b, double c) {
  double m = a < b ? a : b;
  return m < c ? m : c;
}

/* The corner radius of a snapped rectangle: at most half of each side. */
static double corner_radius(float radius, double w, double h) {
  if (!(radius > 0)) return 0; /* also a NaN radius */
  return min3(radius, w / 2, h / 2);
}

/* Row i of a corner of radius r: the whole pixels left out at each end (m)
 * and the coverage of the partly covered pixel next to them (k). */
static void row_inset(double r, double i, double* m, double* k) {
  double c = r - i - 0.5;
  double under = r * r - c * c;
  double t = r - sqrt(under > 0 ? under : 0);
  if (t < 0) t = 0;
  *m = ceil(t);
  *k = *m - t;
}

/* A span on the row and, mirrored, on the row at the bottom. */
static void span(const ZoqApi* api, double x, double top, double bottom, double w, uint32_t colour) {
  if (!(w > 0)) return;
  api->rect((float)x, (float)top, (float)w, 1, colour);
  if (bottom != top) api->rect((float)x, (float)bottom, (float)w, 1, colour);
}

/* The two anti-aliased pixels next to the outer inset m, on both rows. */
static void edge_pixels(const ZoqApi* api, double x, double w, double top, double bottom, double m, double k,
                        uint32_t colour) {
  if (!(k > 0.01 && m >= 1)) return;
  uint32_t edge = zoq_ui_cover(colour, k);
  span(api, x + m - 1, top, bottom, 1, edge);
  span(api, x + w - m, top, bottom, 1, edge);
}

static int finite4(float x, float y, float w, float h) {
  return isfinite(x) && isfinite(y) && isfinite(w) && isfinite(h);
}

int zoq_ui_round_rect(const ZoqApi* api, float xf, float yf, float wf, float hf, float radius, uint32_t colour) {
  if (!ZOQ_API_OFFERS(api, rect)) return 0;
  if (!finite4(xf, yf, wf, hf)) return 1;
  double x = snap(xf), y = snap(yf), w = snap(wf), h = snap(hf);
  if (!(w > 0 && h > 0)) return 1;
  double r = corner_radius(radius, w, h), n = ceil(r);
  for (double i = 0; i < n && 2 * i <= h - 1; ++i) {
    double m, k, top = y + i, bottom = y + h - 1 - i;
    row_inset(r, i, &m, &k);
    span(api, x + m, top, bottom, w - 2 * m, colour);
    edge_pixels(api, x, w, top, bottom, m, k, colour);
  }
  if (h - 2 * n > 0) api->rect((float)x, (float)(y + n), (float)w, (float)(h - 2 * n), colour);
  return 1;
}

int zoq_ui_round_frame(const ZoqApi* api, float xf, float yf, float wf, float hf, float radius, float thickness,
                       uint32_t colour) {
  if (!ZOQ_API_OFFERS(api, rect)) return 0;
  if (!finite4(xf, yf, wf, hf) || !isfinite(thickness)) return 1;
  double x = snap(xf), y = snap(yf), w = snap(wf), h = snap(hf), th = snap(thickness);
  if (!(w > 0 && h > 0 && th >= 1)) return 1;
  /* A ring with no hole left is the filled shape. */
  if (2 * th >= w || 2 * th >= h) return zoq_ui_round_rect(api, xf, yf, wf, hf, radius, colour);
  double r = corner_radius(radius, w, h), n = ceil(r);
  double inner_r = r - th > 0 ? r - th : 0, inner_n = ceil(inner_r);
  double rows = n > th ? n : th;
  for (double i = 0; i < rows && 2 * i <= h - 1; ++i) {
    double m = 0, k = 0, top = y + i, bottom = y + h - 1 - i;
    if (i < n) row_inset(r, i, &m, &k);
    if (i < th) {
      span(api, x + m, top, bottom, w - 2 * m, colour);
    } else {
      /* Up to where the inner shape's solid part starts: its own inset,
       * measured from the inner rectangle th pixels in. */
      double inner_m = 0, inner_k, j = i - th;
      if (j < inner_n) row_inset(inner_r, j, &inner_m, &inner_k);
      double inner = th + inner_m;
      span(api, x + m, top, bottom, inner - m, colour);
      span(api, x + w - inner, top, bottom, inner - m, colour);
    }
    edge_pixels(api, x, w, top, bottom, m, k, colour);
  }
  if (h - 2 * rows > 0) {
    api->rect((float)x, (float)(y + rows), (float)th, (float)(h - 2 * rows), colour);
    api->rect((float)(x + w - th), (float)(y + rows), (float)th, (float)(h - 2 * rows), colour);
  }
  return 1;
}

/* The shadow's target opacity at the middle of step j (0..15) from 50 px
 * outside its edge inwards; 0 past the last step. A Gaussian blur of 25 px
 * standard deviation, at most 70 % black. */
static double shadow_opacity(int j) {
  if (j >= ZOQ_UI_SHADOW_LAYERS) return 0;
  return 0.3509804 * erfc(((j + 0.5) * 6.25 - 50) / 35.35534);
}

int zoq_ui_shadow_layer(int k, float x, float y, float w, float h, ZoqUiShadowLayer* out) {
  if (k < 1 || k > ZOQ_UI_SHADOW_LAYERS) return 0;
  double d = 6.25 * k - 50;
  /* Drawn from the outermost layer inwards, the layers compose to the
   * target opacity of each step. */
  double alpha = 1 - (1 - shadow_opacity(k - 1)) / (1 - shadow_opacity(k));
  double lw = w - 24 + 2 * d, lh = h - 24 + 2 * d;
  if (!(alpha > 0 && lw > 0 && lh > 0)) return 0;
  out->x = (float)(x + 12 - d);
  out->y = (float)(y + 37 - d);
  out->w = (float)lw;
  out->h = (float)lh;
  out->radius = (float)(d + 4 > 0 ? d + 4 : 0);
  out->colour = zoq_ui_cover(0x000000FFu, alpha);
  return 1;
}

int zoq_ui_shadow(const ZoqApi* api, float x, float y, float w, float h) {
  if (!ZOQ_API_OFFERS(api, rect) || !ZOQ_API_OFFERS(api, set_clip)) return 0;
  /* Left, right, bottom and top of the panel, so nothing lands under it. */
  const float strips[4][4] = {
      {x - 150, y, 150, h + 150}, {x + w, y, 150, h + 150}, {x, y + h, w, 150}, {x - 150, y - 150, w + 300, 150}};
  for (int s = 0; s < 4; ++s) {
    /* A clip of no area would be no clip at all: the strip is empty. */
    if (!(strips[s][2] > 0 && strips[s][3] > 0)) continue;
    api->set_clip(strips[s][0], strips[s][1], strips[s][2], strips[s][3]);
    for (int k = ZOQ_UI_SHADOW_LAYERS; k >= 1; --k) {
      ZoqUiShadowLayer layer;
      if (zoq_ui_shadow_layer(k, x, y, w, h, &layer))
        zoq_ui_round_rect(api, layer.x, layer.y, layer.w, layer.h, layer.radius, layer.colour);
    }
  }
  api->set_clip(0, 0, 0, 0);
  return 1;
}

int zoq_ui_measure(const ZoqApi* api, float size, float spacing, int flags, const char* text, float* width) {
  if (ZOQ_API_OFFERS(api, ui_text_width)) {
    *width = api->ui_text_width(size, spacing, flags, text);
    return 1;
  }
  if (ZOQ_API_OFFERS(api, text_width)) {
    *width = api->text_width(size / 12, text);
    return 1;
  }
  return 0;
}

int zoq_ui_draw_text(const ZoqApi* api, float x, float y, float size, float spacing, int flags, uint32_t colour,
                     const char* text) {
  if (ZOQ_API_OFFERS(api, ui_text)) {
    api->ui_text(x, y, size, spacing, flags, colour, text);
    return 1;
  }
  if (ZOQ_API_OFFERS(api, text)) {
    api->text(x, y, size / 12, colour, text);
    return 1;
  }
  return 0;
}

static int is_blank(char c) { return c == ' ' || c == '\t'; }
static int is_continuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

/* The longest prefix of at most max bytes that ends on a character
 * boundary; max bytes when the text has no boundary there (not UTF-8), so
 * that a cut always takes something. */
static size_t cut_at_character(const char* text, size_t length, size_t max) {
  if (length <= max) return length;
  size_t cut = max;
  while (cut > 0 && is_continuation(text[cut])) --cut;
  return cut > 0 ? cut : max;
}

size_t zoq_ui_fit(const ZoqApi* api, char out[ZOQ_UI_FIT_BUFFER], const char* text, float width, float size,
                  float spacing, int flags) {
  char buf[ZOQ_UI_TEXT_MAX + 1];
  float measured;
  out[0] = 0;
  if (!text) return 0;
  size_t len = cut_at_character(text, strlen(text), ZOQ_UI_TEXT_MAX);
  memcpy(buf, text, len);
  buf[len] = 0;
  if (!zoq_ui_measure(api, size, spacing, flags, buf, &measured)) return 0;
  if (measured <= width) {
    memcpy(out, buf, len + 1);
    return len;
  }
  while (len > 0) {
    /* Drop the last character (never half of one), then the blanks before
     * it, and try again with the ellipsis. */
    --len;
    while (len > 0 && is_continuation(buf[len])) --len;
    while (len > 0 && is_blank(buf[len - 1])) --len;
    buf[len] = 0;
    if (len == 0) break;
    snprintf(out, ZOQ_UI_FIT_BUFFER, "%s%s", buf, kEllipsis);
    if (!zoq_ui_measure(api, size, spacing, flags, out, &measured)) break;
    if (measured <= width) return strlen(out);
  }
  out[0] = 0;
  return 0;
}

int zoq_ui_draw_fitted(const ZoqApi* api, float x, float y, float size, float spacing, int flags, uint32_t colour,
                       const char* text, float width) {
  char fitted[ZOQ_UI_FIT_BUFFER];
  if (!zoq_ui_fit(api, fitted, text, width, size, spacing, flags)) return 0;
  return zoq_ui_draw_text(api, x, y, size, spacing, flags, colour, fitted);
}

/* Takes the next line of *text into line (whole words while the measured
 * width stays within width, at most ZOQ_UI_TEXT_MAX bytes, a line break
 * always ending it) and moves *text past it and the blanks at its break. */
static size_t next_line(const ZoqApi* api, const char** text, float width, char line[ZOQ_UI_TEXT_MAX + 1]) {
  const char* p = *text;
  size_t len = 0;
  line[0] = 0;
  for (;;) {
    const char* word = p;
    while (is_blank(*word)) ++word;
    if (*word == 0 || *word == '\n') {
      *text = *word == '\n' ? word + 1 : word;
      return len;
    }
    const char* end = word;
    while (*end && *end != '\n' && !is_blank(*end)) ++end;
    size_t piece = (size_t)(end - p);
    if (len == 0) {
      /* A first word that alone is too wide still forms the line. */
      size_t taken = cut_at_character(p, piece, ZOQ_UI_TEXT_MAX);
      memcpy(line, p, taken);
      line[len = taken] = 0;
      p += taken;
      if (taken < piece) break;
      continue;
    }
    if (len + piece > ZOQ_UI_TEXT_MAX) break;
    float measured;
    memcpy(line + len, p, piece);
    line[len + piece] = 0;
    if (!zoq_ui_measure(api, 12, 0, 0, line, &measured) || measured > width) {
      line[len] = 0;
      break;
    }
    len += piece;
    p = end;
  }
  while (is_blank(*p)) ++p;
  *text = p;
  return len;
}

int zoq_ui_type_wrap(const ZoqApi* api, float x, float y, uint32_t colour, const char* text, float width, int fit) {
  const int ui = ZOQ_API_OFFERS(api, ui_text);
  if (!ui && !(ZOQ_API_OFFERS(api, text) && ZOQ_API_OFFERS(api, line_height))) return -1;
  if (!ZOQ_API_OFFERS(api, ui_text_width) && !ZOQ_API_OFFERS(api, text_width)) return -1;
  /* The fallback font centres each line in an 18-px box. */
  double step = 19.5, shift = 0;
  if (!ui) {
    double lh = api->line_height(1);
    if (lh > step) step = lh;
    shift = (18 - lh) / 2;
  }
  int lines = 0;
  const char* p = text ? text : "";
  while (*p) {
    char line[ZOQ_UI_TEXT_MAX + 1];
    size_t len = next_line(api, &p, width, line);
    float line_y = (float)(y + shift + lines * step);
    if (len > 0) {
      if (fit) zoq_ui_draw_fitted(api, x, line_y, 12, 0, 0, colour, line, width);
      else zoq_ui_draw_text(api, x, line_y, 12, 0, 0, colour, line);
    }
    ++lines;
  }
  return lines;
}

int zoq_ui_wrap_lines(const ZoqApi* api, const char* text, float width) {
  if (!ZOQ_API_OFFERS(api, ui_text_width) && !ZOQ_API_OFFERS(api, text_width)) return -1;
  int lines = 0;
  const char* p = text ? text : "";
  while (*p) {
    char line[ZOQ_UI_TEXT_MAX + 1];
    next_line(api, &p, width, line);
    ++lines;
  }
  return lines;
}
