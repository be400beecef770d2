// Trainer Kit's state and the pieces its modules share. Everything lives in
// file-scope variables on the game's main thread, as the mod loader runs
// every callback there.
#pragma once

#include "zoq_api.h"

struct TrainerKit {
  ZoqMod* mod;
  const ZoqApi* api;  // null until init accepted the table
  // Menu values and the twin last pushed to (or read from) the game.
  float time_of_day = 12, applied_time = -1;
  int freeze_clock = 0, applied_freeze = 0;
  int weather = 0, applied_weather = -1;
  float traffic_density = 1, applied_traffic = 1;
  float ped_density = 1, applied_ped_density = 1;
  float speed_scale = 1, applied_speed = 1;
  float game_speed = 1, applied_game_speed = 1;
  float render_distance = 120, applied_render_distance = 120;
  int invincible = 0, nitro = 0;
  int cam_on = 0;  // the free camera is wanted
  char message[96];
  uint32_t message_until = 0;
};

extern TrainerKit tk;

#define TK_OFFERS(name) ZOQ_API_OFFERS(tk.api, name)

// The last cheat result, shown in the spawn panel's footer for 75 frames.
void tk_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// This HUD pass's input, taken once at its start.
struct TkUi {
  float mouse_x, mouse_y;
  int clicked, down;  // left button pressed this frame, held now
  float wheel;
  int wheel_used;
  int dragging;        // the scroll bar's thumb is held
  float drag_offset;   // where the thumb was grabbed, from its top
};

// The HUD pass: render distance, free camera, spawn panel.
void tk_hud(void* user);

// The spawn panel.
int tk_spawner_open();
int tk_search_focused();
void tk_toggle_spawner();
void tk_open_spawner_button(void* user);
void tk_close_spawner();
void tk_spawn_first_match();
// Draws and runs the open panel; spin is the hovered preview's angle.
void tk_draw_spawner(TkUi& ui, float spin);
// Hands the keyboard and mouse to the game unless the search box or the
// free camera needs them.
void tk_update_game_input();
// Back to the initial state of a freshly loaded mod.
void tk_reset_hud_state();
void tk_reset_spawner();
