// Handheld lighting: hands the game a render style every frame, so that the
// street-light pools, the headlight beams and a colour grade that turns from
// a warm day look to a cool night look follow the game clock and the sliders
// at once.
#include "enhancements.h"

namespace {

// Saved settings.
int enabled;
float pools, headlights, sepia, vignette;

// Run-time state.
int available, applied;

// 0 by day (07:00 to 19:00), 1 by night (20:30 to 05:30), blended over the
// hour and a half of dusk and dawn. A clock that is no number counts as day.
float night_blend(float h) {
  if (h >= 20.5f || h < 5.5f) return 1.0f;
  if (h >= 19.0f && h < 20.5f) return (h - 19.0f) / 1.5f;
  if (h >= 5.5f && h < 7.0f) return 1.0f - (h - 5.5f) / 1.5f;
  return 0.0f;
}

float unit_clamp(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

ZoqRenderStyle style_at(float t) {
  ZoqRenderStyle s{};
  s.size = sizeof s;
  s.light_pools = pools;
  s.headlight_glow = headlights;
  s.vignette = unit_clamp(vignette);
  if (t == 0.0f) {  // the day's values as written, not as the blend rounds them
    s.tint[0] = 1.04f, s.tint[1] = 1.0f, s.tint[2] = 0.92f;
    s.sepia = sepia, s.saturation = 0.92f, s.contrast = 1.08f, s.brightness = -0.0f;
  } else if (t == 1.0f) {
    s.tint[0] = 0.94f, s.tint[1] = 0.96f, s.tint[2] = 1.04f;
    s.sepia = sepia * 0.6f, s.saturation = 0.82f, s.contrast = 1.14f, s.brightness = -0.05f;
  } else {
    s.tint[0] = 1.04f - 0.10f * t, s.tint[1] = 1.0f - 0.04f * t, s.tint[2] = 0.92f + 0.12f * t;
    s.sepia = sepia * (1.0f - 0.4f * t), s.saturation = 0.92f - 0.10f * t, s.contrast = 1.08f + 0.06f * t;
    s.brightness = -0.05f * t;
  }
  return s;
}

void release() {
  if (!applied) return;
  applied = 0;
  enh_api->set_render_style(nullptr);
}

void setup() {
  available = ENH_HAS(set_render_style) && ENH_HAS(get_time);
  applied = 0;
  enabled = 1, pools = 1, headlights = 1, sepia = 0.35f, vignette = 0.3f;
  if (!available) {
    enh_label("Needs a newer game");
    return;
  }
  enh_saved_int("handheld_lighting", &enabled);
  enh_saved_float("handheld_pools", &pools);
  enh_saved_float("handheld_headlights", &headlights);
  enh_saved_float("handheld_sepia", &sepia);
  enh_saved_float("handheld_vignette", &vignette);
  enh_toggle("Handheld lighting", &enabled);
  enh_slider("Street light pools", &pools, 0, 2, 0.1f);
  enh_slider("Headlight beams", &headlights, 0, 2, 0.1f);
  enh_slider("Sepia tone", &sepia, 0, 1, 0.05f);
  enh_slider("Vignette", &vignette, 0, 1, 0.05f);
}

// Sent every frame while on; a refused style is sent again next frame.
void frame(float) {
  if (!available) return;
  if (!enabled) {
    release();
    return;
  }
  const ZoqRenderStyle s = style_at(night_blend(enh_api->get_time()));
  applied = enh_api->set_render_style(&s) != 0;
}

}  // namespace

const enh_feature handheld_lighting = {"HANDHELD LIGHTING", setup, frame, nullptr, nullptr, release};
