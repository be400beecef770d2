// What the features of the mod share: the table and handle kept from init,
// the feature record the entry points fan out to, and the saved settings.
#ifndef ENHANCEMENTS_H
#define ENHANCEMENTS_H

#include "zoq_api.h"

// One per feature; any callback may be null.
struct enh_feature {
  const char* title;          // heading row before the feature's own rows
  void (*setup)();            // once during init: checks, settings, rows
  void (*frame)(float dt);    // per rendered frame
  void (*hud)(float dt);      // per HUD pass, may draw
  int (*key)(int scancode);   // nonzero consumes the key
  void (*release)();          // gives back what the feature took
};

extern const ZoqApi* enh_api;
extern ZoqMod* enh_self;

// Whether the kept table offers a slot; every optional slot is tested with
// this before it is called.
#define ENH_HAS(name) ZOQ_API_OFFERS(enh_api, name)

// Settings bound to a variable, read now from the setting store and written
// back when they change.
void enh_saved_int(const char* key, int* value);
void enh_saved_float(const char* key, float* value);
void enh_settings_clear();
void enh_settings_write_back();

// Menu rows, each added only when the table offers its kind of row.
void enh_label(const char* text);
void enh_toggle(const char* label, int* value);
void enh_slider(const char* label, float* value, float min, float max, float step);

extern const enh_feature third_person;
extern const enh_feature pc_aiming;
extern const enh_feature handheld_lighting;
extern const enh_feature prop_physics;
extern const enh_feature wby_characters;

// Whether the third-person camera drives the game camera now.
int enh_third_person_active();

#endif
