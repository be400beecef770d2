// Enhancements: PC extras (a third-person camera, handheld-style lighting,
// mouse aiming and loose props). The mod menu loads this library and calls
// its two exports; everything the mod does goes through the table it is
// handed. The entry points fan out to the features in table order.
#include "enhancements.h"

const ZoqApi* enh_api;
ZoqMod* enh_self;

namespace {

const enh_feature* const features[] = {&third_person, &pc_aiming, &handheld_lighting, &prop_physics, &wby_characters};

int mod_on;
int frame_hook;  // the table's frame hook drives the features' frame step
double last_frame, last_hud;

double now() { return ENH_HAS(time_seconds) ? enh_api->time_seconds() : 0.0; }

// Seconds since the clock's previous call; a jump backwards or a long stall
// counts as a tenth of a second.
float tick_clock(double& last) {
  const double t = now();
  double dt = t - last;
  last = t;
  if (!(dt >= 0.0 && dt <= 0.1)) dt = 0.1;
  return (float)dt;
}

void release_all() {
  for (const enh_feature* f : features)
    if (f->release) f->release();
}

void frame_step() {
  const float dt = tick_clock(last_frame);
  if (!mod_on) return;
  for (const enh_feature* f : features)
    if (f->frame) f->frame(dt);
}

void on_frame(void*) { frame_step(); }

void on_hud(void*) {
  enh_settings_write_back();
  if (!frame_hook) frame_step();
  const float dt = tick_clock(last_hud);
  if (!mod_on) return;
  for (const enh_feature* f : features)
    if (f->hud) f->hud(dt);
}

int on_key(int scancode, void*) {
  for (const enh_feature* f : features)
    if (f->key && f->key(scancode)) return 1;
  return 0;
}

void on_enabled(int on, void*) {
  mod_on = on;
  if (!on) release_all();
}

// The oldest table the mod works with: its menu needs labels and its
// features their saved settings.
bool table_usable(const ZoqApi* api) {
  return api->version >= 4 && api->size >= 760 && ZOQ_API_OFFERS(api, menu_label) &&
         ZOQ_API_OFFERS(api, get_setting);
}

}  // namespace

void enh_label(const char* text) { enh_api->menu_label(enh_self, text); }

void enh_toggle(const char* label, int* value) {
  if (ENH_HAS(menu_toggle)) enh_api->menu_toggle(enh_self, label, value);
}

void enh_slider(const char* label, float* value, float min, float max, float step) {
  if (ENH_HAS(menu_slider)) enh_api->menu_slider(enh_self, label, value, min, max, step);
}

ZOQ_MOD_EXPORT int zoq_mod_init(ZoqMod* mod, const ZoqApi* api) {
  if (!api) return 1;
  if (!table_usable(api)) {
    if (ZOQ_API_OFFERS(api, log)) api->log(mod, "needs a newer game (mod API version 5)");
    return 1;
  }
  enh_api = api;
  enh_self = mod;
  mod_on = 1;
  enh_settings_clear();
  last_frame = last_hud = now();
  for (const enh_feature* f : features) {
    enh_label(f->title);
    if (f->setup) f->setup();
  }
  frame_hook = api->size >= 800 && ENH_HAS(on_frame);
  if (frame_hook) api->on_frame(mod, on_frame, nullptr);
  if (ENH_HAS(on_hud)) api->on_hud(mod, on_hud, nullptr);
  if (ENH_HAS(on_key)) api->on_key(mod, on_key, nullptr);
  if (ENH_HAS(on_enabled)) api->on_enabled(mod, on_enabled, nullptr);
  return 0;
}

ZOQ_MOD_EXPORT void zoq_mod_shutdown(void) {
  if (!enh_api) return;
  enh_settings_write_back();
  release_all();
  enh_api = nullptr;
  enh_self = nullptr;
}
