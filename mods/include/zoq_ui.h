/* Drawing helpers for the mods: anti-aliased rounded panels, soft drop
 * shadows and wrapped or shortened text, built from nothing but the table's
 * pixel-exact `rect`, `set_clip` and text slots. They keep no state and are
 * valid only inside an on_hud callback. Each tests the slots it needs with
 * zoq_api_offers and calls nothing when one is missing. */
#ifndef ZOQ_UI_H
#define ZOQ_UI_H

#include "zoq_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Longest text the helpers take, in bytes (longer text is cut at a
 * character boundary), and a buffer that holds it with "…" after it. */
#define ZOQ_UI_TEXT_MAX 255
#define ZOQ_UI_FIT_BUFFER (ZOQ_UI_TEXT_MAX + 4)

/* The colour with its alpha byte scaled by the coverage of a partly covered
 * pixel: min(255, coverage × alpha + 0.5), truncated. */
uint32_t zoq_ui_cover(uint32_t colour, double coverage);

/* Filled rounded rectangle, snapped to whole pixels. 0 without `rect`. */
int zoq_ui_round_rect(const ZoqApi* api, float x, float y, float w, float h, float radius, uint32_t colour);
/* The outline ring of a rounded rectangle. 0 without `rect`. */
int zoq_ui_round_frame(const ZoqApi* api, float x, float y, float w, float h, float radius, float thickness,
                       uint32_t colour);

/* One layer of a panel's drop shadow: layer k (16 outermost .. 1). */
typedef struct ZoqUiShadowLayer {
  float x, y, w, h, radius;
  uint32_t colour;
} ZoqUiShadowLayer;
#define ZOQ_UI_SHADOW_LAYERS 16
/* Fills the layer; 0 when it has no positive alpha or an empty rectangle. */
int zoq_ui_shadow_layer(int k, float x, float y, float w, float h, ZoqUiShadowLayer* out);
/* The soft shadow of a panel, drawn only outside it. 0 without `rect` or
 * `set_clip`. */
int zoq_ui_shadow(const ZoqApi* api, float x, float y, float w, float h);

/* Text slots: `ui_text_width`/`ui_text` at a pixel size where offered, else
 * `text_width`/`text` at the scale size / 12 (spacing and flags then have
 * no effect). 0 when neither slot is offered. */
int zoq_ui_measure(const ZoqApi* api, float size, float spacing, int flags, const char* text, float* width);
int zoq_ui_draw_text(const ZoqApi* api, float x, float y, float size, float spacing, int flags, uint32_t colour,
                     const char* text);
/* Writes into out the text (at most ZOQ_UI_TEXT_MAX bytes) shortened with
 * "…" until it fits the width, as measured with the size, spacing and flags
 * it will be drawn with; returns its length, 0 when nothing fits or the
 * table cannot measure. */
size_t zoq_ui_fit(const ZoqApi* api, char out[ZOQ_UI_FIT_BUFFER], const char* text, float width, float size,
                  float spacing, int flags);
/* Draws the fitted text; 0 when nothing was drawn. */
int zoq_ui_draw_fitted(const ZoqApi* api, float x, float y, float size, float spacing, int flags, uint32_t colour,
                       const char* text, float width);

/* Wrapped text at 12 px, one line per line step, each line shortened to the
 * width when fit is set. Returns the number of lines, -1 when the table
 * lacks the text slots. */
int zoq_ui_type_wrap(const ZoqApi* api, float x, float y, uint32_t colour, const char* text, float width, int fit);
/* The number of lines zoq_ui_type_wrap would draw, without drawing; -1 when
 * the table cannot measure. */
int zoq_ui_wrap_lines(const ZoqApi* api, const char* text, float width);

#ifdef __cplusplus
}
#endif

#endif
