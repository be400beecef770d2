/* The table the mod loader hands each sample mod, and the mod's exports.
 * A mod imports nothing from the game: everything it does goes through this
 * table. The records that cross it are the game's own (zoq_host_api.h);
 * the "game" slots behave as the host table's slots of the same name.
 * Values: positions in world units, angles in degrees, times in seconds,
 * colours 0xRRGGBBAA, keys SDL scancodes, mouse button 0 = left, screen
 * coordinates in pixels from the top-left corner, text UTF-8. */
#ifndef ZOQ_API_H
#define ZOQ_API_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "zoq_host_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One per loaded mod, owned by the loader; a mod only passes it back. */
typedef struct ZoqMod ZoqMod;

typedef void (*ZoqModFn)(void* user);
typedef int (*ZoqModKeyFn)(int scancode, void* user);
typedef void (*ZoqModEnabledFn)(int on, void* user);
typedef int (*ZoqModCharacterFn)(const ZoqCharacterPose* pose, void* user);

/* The slots in table order: X(byte offset, result, name, parameters);
 * R(byte offset, count) marks slots the mods do not use, which the loader
 * may fill or leave null. A slot is used only when zoq_api_offers says so. */
#define ZOQ_API_SLOTS(X, R) \
  X(8, void, log, (ZoqMod* mod, const char* text)) \
  X(16, const char*, mod_dir, (ZoqMod* mod)) \
  X(24, int, frame, (void)) \
  X(32, float, get_time, (void)) \
  X(40, void, set_time, (float hour)) \
  R(48, 1) \
  X(56, void, set_clock, (int running)) \
  X(64, int, get_weather, (void)) \
  X(72, void, set_weather, (int weather)) \
  R(80, 5) \
  X(120, void, menu_toggle, (ZoqMod* mod, const char* label, int* value)) \
  X(128, void, menu_slider, (ZoqMod* mod, const char* label, float* value, float min, float max, float step)) \
  X(136, void, menu_button, (ZoqMod* mod, const char* label, ZoqModFn fn, void* user)) \
  X(144, void, on_tick, (ZoqMod* mod, ZoqModFn fn, void* user)) \
  X(152, void, on_hud, (ZoqMod* mod, ZoqModFn fn, void* user)) \
  X(160, void, text, (float x, float y, float scale, uint32_t colour, const char* text)) \
  X(168, void, rect, (float x, float y, float w, float h, uint32_t colour)) \
  X(176, int, screen_width, (void)) \
  X(184, int, screen_height, (void)) \
  R(192, 1) \
  X(200, int, key_down, (int scancode)) \
  R(208, 1) \
  X(216, void, on_key, (ZoqMod* mod, ZoqModKeyFn fn, void* user)) \
  X(224, void, set_game_input, (int on)) \
  X(232, float, text_width, (float scale, const char* text)) \
  X(240, float, line_height, (float scale)) \
  X(248, int, vehicle_count, (void)) \
  X(256, const char*, vehicle_name, (int model)) \
  X(264, int, vehicle_spawnable, (int model)) \
  X(272, int, spawn_vehicle, (int model)) \
  X(280, void, set_speed, (float factor)) \
  X(288, float, get_speed, (void)) \
  X(296, void, set_game_speed, (float factor)) \
  X(304, float, get_game_speed, (void)) \
  X(312, void, free_cam, (int on, const float* position, float yaw, float pitch)) \
  R(320, 1) \
  X(328, void, get_mouse, (float* x, float* y)) \
  X(336, int, mouse_down, (int button)) \
  X(344, int, mouse_clicked, (int button)) \
  X(352, float, mouse_wheel, (void)) \
  X(360, void, set_captured, (int on)) \
  X(368, void, mouse_delta, (float* dx, float* dy)) \
  X(376, const char*, text_input, (void)) \
  X(384, void, draw_vehicle, (int model, float x, float y, float w, float h, float yaw)) \
  X(392, void, set_clip, (float x, float y, float w, float h)) \
  X(400, void, get_camera, (float* position, float* yaw, float* pitch)) \
  X(408, int, menu_is_open, (void)) \
  X(416, double, time_seconds, (void)) \
  X(424, void, set_render_distance, (float units)) \
  X(432, float, get_render_distance, (void)) \
  R(440, 1) \
  X(448, int, world_vehicle_count, (void)) \
  X(456, uint32_t, world_vehicle_id, (int index)) \
  X(464, int, get_vehicle, (uint32_t id, ZoqVehicleState* out)) \
  R(472, 1) \
  X(480, int, remove_vehicle, (uint32_t id)) \
  X(488, void, set_vehicle_transform, (uint32_t id, const float* position, float heading)) \
  X(496, void, set_vehicle_velocity, (uint32_t id, const float* velocity)) \
  X(504, void, set_vehicle_colour, (uint32_t id, int colour)) \
  R(512, 3) \
  X(536, int, damage_vehicle, (uint32_t id, int amount)) \
  X(544, int, repair_vehicle, (uint32_t id)) \
  X(552, int, player_state, (ZoqPlayerState* out)) \
  R(560, 4) \
  X(592, int, ground, (const float* position, ZoqGround* out)) \
  R(600, 2) \
  X(616, void, set_traffic_density, (float density)) \
  R(624, 8) \
  X(688, void, consume_wheel, (void)) \
  X(696, void, on_enabled, (ZoqMod* mod, ZoqModEnabledFn fn, void* user)) \
  X(704, void, camera_yaw_override, (int on, float yaw)) \
  X(712, void, camera_fov, (float degrees)) \
  X(720, int, world_line, (const float* from, const float* to, float* fraction)) \
  X(728, float, get_setting, (ZoqMod* mod, const char* key, float fallback)) \
  X(736, void, set_setting, (ZoqMod* mod, const char* key, float value)) \
  X(744, void, menu_choice, (ZoqMod* mod, const char* label, int* value, const char* const* names, int count)) \
  X(752, void, menu_label, (ZoqMod* mod, const char* text)) \
  X(760, int, ped_count, (void)) \
  X(768, int, ped_state, (int index, ZoqPedState* out)) \
  R(776, 1) \
  X(784, void, set_ped_density, (float density)) \
  X(792, void, on_frame, (ZoqMod* mod, ZoqModFn fn, void* user)) \
  X(800, int, set_render_style, (const ZoqRenderStyle* style)) \
  X(808, void, camera_shake, (float* offset)) \
  X(816, uint32_t, character_load, (const char* model_path, const char* anim_path, const char* texture_dir)) \
  R(824, 1) \
  X(832, int, character_draw, (uint32_t model, const ZoqCharacterPose* pose, float scale, const char* clip, float phase, int loop)) \
  X(840, void, on_character, (ZoqMod* mod, ZoqModCharacterFn fn, void* user)) \
  X(848, int, character_bounds, (uint32_t model, const char* clip, float time, ZoqCharacterBounds* out)) \
  X(856, int, character_draw_at_time, (uint32_t model, const ZoqCharacterPose* pose, float scale, const char* clip, float seconds, int loop, int grounded)) \
  X(864, int, character_draw_attached, (uint32_t model, const ZoqCharacterPose* pose, float scale, const char* clip, float phase, int loop, int point)) \
  X(872, int, weapon_count, (void)) \
  X(880, const char*, weapon_name, (int id)) \
  X(888, int, weapon_valid, (int id)) \
  X(896, int, give_weapon, (int id, int ammo)) \
  X(904, int, current_weapon, (int* type, int* ammo, int* clip)) \
  X(912, int, draw_weapon_icon, (int id, float x, float y, float w, float h)) \
  X(920, void, set_aim_target, (int on, const float* point)) \
  X(928, int, screen_to_world, (float x, float y, float* out)) \
  X(936, void, cycle_weapon, (int direction)) \
  X(944, void, set_prop_physics, (int on)) \
  R(952, 36) \
  X(1240, void, claim_mouse_rect, (float x, float y, float w, float h)) \
  R(1248, 11) \
  X(1336, void, ui_text, (float x, float y, float size, float spacing, int flags, uint32_t colour, const char* text)) \
  X(1344, float, ui_text_width, (float size, float spacing, int flags, const char* text))

#define ZOQ_API_VERSION 16u
#define ZOQ_API_SIZE 1352u

typedef struct ZoqApi {
  uint32_t version; /* ZOQ_API_VERSION for this layout */
  uint32_t size;    /* the table's length in bytes */
#define ZOQ_API_FIELD(offset, result, name, params) result(*name) params;
#define ZOQ_API_RESERVED(offset, count) void* reserved_##offset[count];
  ZOQ_API_SLOTS(ZOQ_API_FIELD, ZOQ_API_RESERVED)
#undef ZOQ_API_FIELD
#undef ZOQ_API_RESERVED
} ZoqApi;

/* The mod's exports (C linkage, looked up by name):
 *   int zoq_mod_init(ZoqMod* mod, const ZoqApi* api);  0 = loaded, else
 *     refused (the mod logged why); called once on the main thread
 *   void zoq_mod_shutdown(void);  called once before unloading */
typedef int (*ZoqModInitFn)(ZoqMod* mod, const ZoqApi* api);
typedef void (*ZoqModShutdownFn)(void);
#ifdef __cplusplus
#define ZOQ_MOD_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define ZOQ_MOD_EXPORT __attribute__((visibility("default")))
#endif

/* A slot counts as offered when the table is there, its size covers the
 * slot and the slot is not null. The size is tested before the slot is
 * read, so a short table is never read past its end. */
static inline int zoq_api_offers(const ZoqApi* api, size_t offset) {
  const void* slot;
  if (!api || (size_t)api->size < offset + sizeof slot) return 0;
  memcpy(&slot, (const char*)api + offset, sizeof slot);
  return slot != NULL;
}
#define ZOQ_API_OFFERS(api, name) zoq_api_offers((api), offsetof(ZoqApi, name))

ZOQ_STATIC_ASSERT(offsetof(ZoqApi, version) == 0);
ZOQ_STATIC_ASSERT(offsetof(ZoqApi, size) == 4);
#define ZOQ_API_CHECK(offset, result, name, params) ZOQ_STATIC_ASSERT(offsetof(ZoqApi, name) == offset);
#define ZOQ_API_CHECK_RESERVED(offset, count) \
  ZOQ_STATIC_ASSERT(offsetof(ZoqApi, reserved_##offset) == offset);
ZOQ_API_SLOTS(ZOQ_API_CHECK, ZOQ_API_CHECK_RESERVED)
#undef ZOQ_API_CHECK
#undef ZOQ_API_CHECK_RESERVED
ZOQ_STATIC_ASSERT(sizeof(void (*)(void)) == 8);
ZOQ_STATIC_ASSERT(sizeof(ZoqApi) == ZOQ_API_SIZE);

#ifdef __cplusplus
}
#endif

#endif
