/* The interface between NHBZOQ and its plug-ins: the host table that
 * zoq_plugin_init receives and the records that cross it.
 * Records are plain little-endian structures of 4-byte fields without
 * padding; each begins with its size in bytes. A caller sets `size` to the
 * size of the record it passes; the game refuses a record below the minimum
 * (ZOQ_*_MIN) and, when it fills one, writes the minimum back into `size`
 * and no byte beyond it.
 * Conventions: positions are floats in world units, headings degrees,
 * velocities units per second; vehicles are named by their u32 id (0 =
 * none), peds by their u32 key; colours of drawing slots are 0xRRGGBBAA;
 * key codes are SDL scancodes. */
#ifndef ZOQ_HOST_API_H
#define ZOQ_HOST_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the plug-in records are little-endian and are shared as they lie in memory"
#endif

#ifdef __cplusplus
extern "C" {
/* In C++ the standard static_assert takes the condition's own text as its message, so a failed
   layout check names the exact offset or size that broke. */
#define ZOQ_STATIC_ASSERT(cond) static_assert(cond, #cond)
#else
/* C11's _Static_assert keyword does the same job, so the layout checks at the end of the header
   run in both languages. */
#define ZOQ_STATIC_ASSERT(cond) _Static_assert(cond, #cond)
#endif

/* A game event, queued during a tick and delivered at its end. */
typedef struct ZoqGameEvent {
  /* Five 4-byte fields make 20 bytes; unlike the other records, the enum below names this one
     ZOQ_GAME_EVENT_SIZE rather than a minimum. */
  uint32_t size; /* 20 */
  uint32_t type; /* 1 vehicle spawned, 2 removed, 3 destroyed, 4 player entered, 5 player left,
                    6 radio station selected, 7 pedestrian killed or knocked down */
  uint32_t a;
  /* The second and third payload fields are signed while the first is unsigned. */
  int32_t b;
  int32_t c;
} ZoqGameEvent;

/* A character about to be drawn. */
typedef struct ZoqCharacterPose {
  /* The full record is 124 bytes, but the game takes one as short as ZOQ_CHARACTER_POSE_MIN, or
     ZOQ_CHARACTER_POSE_ATTACHED_MIN for attached drawing, so fields past those points may be
     absent in a caller's record. */
  uint32_t size;  /* 124 */
  uint32_t ped;   /* ped key; 0 for the local player */
  /* Bit 5 (0x20) is the bit Character_DrawAttached requires before it reads the attachment fields. */
  uint32_t flags; /* bit 0 local player, 1 seated, 2 dying or dead, 3 on a bike, 4 one-shot pair flag,
                     5 attachment fields valid, 6 in a hit reaction, 7 flagged reaction */
  int32_t type;   /* population type; 13 for the player */
  uint32_t model; /* sprite model 0 or 1 */
  uint32_t gait;  /* speed class 0..3 */
  int32_t anim[2];
  /* Three floats at offsets 32..43, with heading right after at 44; both lie inside the 56-byte
     minimum, which is all the plain character draws read. */
  float position[3]; /* world units */
  float heading;     /* degrees */
  float phase[2];
  float anim_time;
  /* Nine floats, 36 bytes at offsets 60..95, so attach_position sits at 96..107 and ends exactly
     where the 108-byte attached minimum stops. */
  float attach_rotation[9];
  float attach_position[3];
  int32_t reaction; /* -1 none */
  float reaction_time;
  float reaction_phase_time;
  uint32_t vehicle; /* vehicle id of the attachment */
} ZoqCharacterPose;

/* What a remote copy of a vehicle needs to look like it. */
typedef struct ZoqVehicleVisual {
  /* Seventeen 4-byte fields make 68 bytes, counting the five door angles. */
  uint32_t size; /* 68 */
  uint32_t lights;
  uint32_t drive_flags;
  uint32_t tyre_flags;
  uint32_t skid_state;
  int32_t steer;
  int32_t motion1;
  int32_t motion2;
  int32_t motion3;
  uint32_t doors_open;
  /* Five entries at offsets 40..59, which puts light_phase at 60 and light_seed at 64. */
  uint32_t door_angle[5];
  uint32_t light_phase;
  uint32_t light_seed;
} ZoqVehicleVisual;

/* The local player: his vehicle's place while he sits in one, else his body's. */
typedef struct ZoqPlayerState {
  /* Thirteen 4-byte fields make 52 bytes; position and velocity take three floats each. */
  uint32_t size; /* 52 */
  float position[3];
  float velocity[3];
  float heading;
  uint32_t model;
  uint32_t look1;
  uint32_t look2;
  uint32_t flags; /* bit 0 dead, 1 in a vehicle, 2 getting in or out */
  uint32_t vehicle;
} ZoqPlayerState;

/* The record get_vehicle fills for one vehicle id. */
typedef struct ZoqVehicleState {
  uint32_t size; /* 56 */
  uint32_t id;
  uint32_t model;
  float position[3];
  float velocity[3];
  float heading;
  uint32_t health; /* 0..255, 255 undamaged */
  int32_t colour;  /* 0..26 */
  uint32_t flags;  /* bit 0 wrecked, 1 engine running, 2 kept, 3 bike, 4 the player's, 5 full physics */
  /* Counted in the 56 bytes that ZOQ_VEHICLE_STATE_MIN requires, so a caller's record must include
     it. */
  uint32_t spare;
} ZoqVehicleState;

/* The record ped_state fills for an index; key is the u32 by which peds are named in other slots
   such as ped_position. */
typedef struct ZoqPedState {
  uint32_t size; /* 36 */
  uint32_t key;
  uint32_t type;
  uint32_t subtype;
  float position[3];
  float heading;
  uint32_t flags; /* bit 0 seated in a vehicle, 1 female */
} ZoqPedState;

/* The record ground fills for a position passed as three floats. */
typedef struct ZoqGround {
  uint32_t size; /* 24 */
  float height;
  float normal[3];
  int32_t status; /* 0 when solid ground was found */
} ZoqGround;

/* Passed in, read-only, to set_render_style; eleven 4-byte fields make 44 bytes. */
typedef struct ZoqRenderStyle {
  uint32_t size; /* 44 */
  float light_pools;
  float headlight_glow;
  /* Three floats at offsets 12..23, so sepia starts at 24. */
  float tint[3];
  float sepia;
  float saturation;
  float contrast;
  float brightness;
  float vignette;
} ZoqRenderStyle;

/* The replicated state of one vehicle. */
typedef struct ZoqWorldVehicle {
  /* The record that mp_get_vehicle fills by index and mp_set_vehicle takes back. */
  uint32_t size; /* 64 */
  uint32_t id;
  int32_t model;
  uint32_t colour;
  uint32_t health;
  uint32_t flags;
  float position[3];
  /* Four floats at offsets 36..51, in place of the single heading that ZoqVehicleState carries;
     vehicle_pose and set_vehicle_pose also pass an orientation as a float pointer. */
  float orientation[4];
  float velocity[3];
} ZoqWorldVehicle;

/* The record that mp_get_ped fills by index and mp_set_ped takes back. */
typedef struct ZoqWorldPed {
  uint32_t size; /* 80 */
  uint32_t id;
  uint32_t type;
  uint32_t subtype;
  uint32_t model;
  uint32_t look1;
  uint32_t look2;
  uint32_t gait;
  uint32_t health;
  uint32_t weapon;
  uint32_t flags; /* bit 0 dead or dying, 1 firing */
  /* Eleven 4-byte fields come before this, so position takes 44..55, heading 56 and velocity
     60..71. */
  float position[3];
  float heading;
  float velocity[3];
  uint32_t vehicle;
  int32_t seat; /* -1 none */
} ZoqWorldPed;

/* The record set_puppet_state takes for a puppet key, the u32 that spawn_puppet returns. */
typedef struct ZoqPuppetState {
  uint32_t size; /* 48 */
  float position[3];
  float heading;
  float velocity[3];
  int32_t gait;
  uint32_t flags; /* bit 0 dead, 1 firing */
  uint32_t vehicle;
  int32_t weapon;
} ZoqPuppetState;

/* A camera view; unlike the other records its position is 20.12 fixed point. */
typedef struct ZoqView {
  /* The record that get_view fills and mp_set_puppet_view takes for a puppet key. */
  uint32_t size; /* 32 */
  /* In 20.12 fixed point a value of 4096 is one world unit, so a float position of 2.5 appears
     here as 10240. */
  int32_t position[3];
  uint32_t yaw;   /* 16-bit angle */
  uint32_t pitch; /* 16-bit angle */
  int32_t width;
  int32_t height;
} ZoqView;

/* The record that mp_take_explosion fills and mp_add_explosion takes. */
typedef struct ZoqWorldExplosion {
  uint32_t size; /* 36 */
  uint32_t kind;
  float position[3];
  float direction[3];
  float strength;
} ZoqWorldExplosion;

/* The record that mp_take_skid fills and mp_add_skid takes; its position and direction are fixed
   point, unlike the float records. */
typedef struct ZoqSkidPoint {
  uint32_t size; /* 52 */
  uint32_t vehicle;
  uint32_t wheel;
  uint32_t mark;
  uint32_t count;
  uint32_t kind; /* 0 end of the mark, else the mark's style */
  uint32_t source;
  /* 20.12: one world unit is 4096, so 3.0 is 12288; three ints at offsets 28..39. */
  int32_t position[3];  /* 20.12 */
  /* 4.12: 1.0 is 4096 and -0.5 is -2048; three ints at offsets 40..51. */
  int32_t direction[3]; /* 4.12 */
} ZoqSkidPoint;

/* The record that mp_get_pickup and mp_claim_pickup fill and that mp_set_pickup and
   mp_grant_pickup take. */
typedef struct ZoqWorldPickup {
  uint32_t size; /* 32 */
  uint32_t id;
  int32_t type;
  int32_t amount;
  int32_t position[3]; /* 20.12 */
  uint32_t flags;      /* bit 0 can be taken from a vehicle */
} ZoqWorldPickup;

/* The record character_bounds fills; Character_Bounds writes 32 into size and copies seven floats
   after it. */
typedef struct ZoqCharacterBounds {
  uint32_t size; /* 32 */
  float min[3];
  float max[3];
  /* The seventh float of the bounds query, copied right after the six extent floats. */
  float duration;
} ZoqCharacterBounds;

/* Minimum sizes of the records the game takes or fills. */
enum {
  /* Every entry equals its record's full sizeof, checked below, except the two character pose
     minimums, which stop part-way through ZoqCharacterPose. */
  ZOQ_PLAYER_STATE_MIN = 52,
  ZOQ_VEHICLE_STATE_MIN = 56,
  ZOQ_VEHICLE_VISUAL_MIN = 68,
  ZOQ_PED_STATE_MIN = 36,
  ZOQ_GROUND_MIN = 24,
  ZOQ_RENDER_STYLE_MIN = 44,
  /* The one entry named SIZE rather than MIN: the record handed to on_event callbacks. */
  ZOQ_GAME_EVENT_SIZE = 20,
  ZOQ_WORLD_VEHICLE_MIN = 64,
  ZOQ_WORLD_PED_MIN = 80,
  ZOQ_PUPPET_STATE_MIN = 48,
  ZOQ_VIEW_MIN = 32,
  ZOQ_WORLD_EXPLOSION_MIN = 36,
  ZOQ_SKID_POINT_MIN = 52,
  ZOQ_WORLD_PICKUP_MIN = 32,
  /* 56 bytes end just after phase, at offset 55, which covers position and heading but not
     anim_time. */
  ZOQ_CHARACTER_POSE_MIN = 56,
  /* 108 bytes end just after attach_position, which adds the attachment rotation and position but
     leaves out reaction and everything after it. */
  ZOQ_CHARACTER_POSE_ATTACHED_MIN = 108,
  ZOQ_CHARACTER_BOUNDS_MIN = 32
};

/* The host table's slots in table order: X(byte offset, result, name,
 * parameters). The offsets are part of the interface: a plug-in built
 * against one table works with every later one, which only grows at the
 * end. Each offset is checked against the layout below. */
#define ZOQ_HOST_API_SLOTS(X) \
  X(8, const char*, mods_dir, (void)) \
  X(16, void, log, (const char* text)) \
  X(24, int, frame, (void)) \
  X(32, float, get_time, (void)) \
  X(40, void, set_time, (float hours)) \
  X(48, int, get_clock, (void)) \
  X(56, void, set_clock, (int running)) \
  X(64, int, get_weather, (void)) \
  X(72, void, set_weather, (int weather)) \
  X(80, void, get_pos, (float* xyz)) \
  X(88, void, set_pos, (const float* xyz)) \
  X(96, float, heading, (void)) \
  X(104, float, get_cam, (void)) \
  X(112, void, set_cam, (float height)) \
  X(120, void, text, (float x, float y, float size, uint32_t colour, const char* utf8)) \
  X(128, void, rect, (float x, float y, float w, float h, uint32_t colour)) \
  X(136, float, text_width, (float size, const char* utf8)) \
  X(144, float, line_height, (float size)) \
  X(152, int, screen_width, (void)) \
  X(160, int, screen_height, (void)) \
  X(168, int, override_texture, (int texture, const char* png_path)) \
  X(176, void, restore_texture, (int texture)) \
  X(184, int, key_down, (int scancode)) \
  X(192, int, key_pressed, (int scancode)) \
  X(200, void, on_tick, (void (*fn)(void* user), void* user)) \
  X(208, void, on_hud, (void (*fn)(void* user), void* user)) \
  X(216, void, on_key, (int (*fn)(int scancode, void* user), void* user)) \
  X(224, void, set_game_input, (int game_owns_input)) \
  X(232, int, vehicle_count, (void)) \
  X(240, const char*, vehicle_name, (int model)) \
  X(248, int, vehicle_spawnable, (int model)) \
  X(256, int, spawn_vehicle, (int model)) \
  X(264, void, set_speed, (float factor)) \
  X(272, float, get_speed, (void)) \
  X(280, void, set_game_speed, (float factor)) \
  X(288, float, get_game_speed, (void)) \
  X(296, void, free_cam, (int on, const float* pos, float yaw_deg, float pitch_deg)) \
  X(304, int, patch_texture, (int texture, float x, float y, float w, float h, const char* png_path)) \
  X(312, void, get_mouse, (float* x, float* y)) \
  X(320, int, mouse_down, (int button)) \
  X(328, int, mouse_clicked, (int button)) \
  X(336, float, mouse_wheel, (void)) \
  X(344, void, set_captured, (int on)) \
  X(352, void, mouse_delta, (float* dx, float* dy)) \
  X(360, const char*, text_input, (void)) \
  X(368, void, draw_vehicle, (int model, float x, float y, float w, float h, float yaw_deg)) \
  X(376, void, set_clip, (float x, float y, float w, float h)) \
  X(384, void, get_camera, (float* pos, float* yaw_deg, float* pitch_deg)) \
  X(392, double, time_seconds, (void)) \
  X(400, void, set_render_distance, (float units)) \
  X(408, float, get_render_distance, (void)) \
  X(416, uint32_t, capabilities, (void)) \
  X(424, int, world_vehicle_count, (void)) \
  X(432, uint32_t, world_vehicle_id, (int index)) \
  X(440, int, get_vehicle, (uint32_t id, struct ZoqVehicleState* out)) \
  X(448, uint32_t, spawn_vehicle_at, (int model, const float* pos, float heading_deg, int colour)) \
  X(456, int, remove_vehicle, (uint32_t id)) \
  X(464, int, set_vehicle_transform, (uint32_t id, const float* pos, float heading_deg)) \
  X(472, int, set_vehicle_velocity, (uint32_t id, const float* vel)) \
  X(480, int, set_vehicle_colour, (uint32_t id, int colour)) \
  X(488, int, set_vehicle_kept, (uint32_t id, int on)) \
  X(496, int, set_vehicle_engine, (uint32_t id, int on)) \
  X(504, int, set_vehicle_door, (uint32_t id, int door, int open)) \
  X(512, int, damage_vehicle, (uint32_t id, int amount)) \
  X(520, int, repair_vehicle, (uint32_t id)) \
  X(528, int, player_state, (struct ZoqPlayerState* out)) \
  X(536, int, set_player_heading, (float heading_deg)) \
  X(544, int, set_player_look, (int model, int look1, int look2)) \
  X(552, int, enter_vehicle, (uint32_t id)) \
  X(560, int, exit_vehicle, (void)) \
  X(568, int, ground, (const float* pos, struct ZoqGround* out)) \
  X(576, int, line_hits_boxes, (const float* a, const float* b)) \
  X(584, float, get_traffic_density, (void)) \
  X(592, int, set_traffic_density, (float density)) \
  X(600, int, radio_station_count, (void)) \
  X(608, const char*, radio_station_name, (int station)) \
  X(616, int, radio_station_available, (int station)) \
  X(624, int, radio_station, (void)) \
  X(632, int, radio_tune, (int station)) \
  X(640, int, radio_volume, (void)) \
  X(648, int, set_radio_volume, (int volume)) \
  X(656, void, on_event, (void (*fn)(const struct ZoqGameEvent* ev, void* user), void* user)) \
  X(664, void, consume_wheel, (void)) \
  X(672, void, camera_yaw_override, (int on, float yaw_deg)) \
  X(680, void, camera_fov, (float fov_deg)) \
  X(688, int, world_line, (const float* a, const float* b, float* fraction)) \
  X(696, int, ped_count, (void)) \
  X(704, int, ped_state, (int index, struct ZoqPedState* out)) \
  X(712, float, get_ped_density, (void)) \
  X(720, int, set_ped_density, (float density)) \
  X(728, void, on_frame, (void (*fn)(void* user), void* user)) \
  X(736, int, set_render_style, (const struct ZoqRenderStyle* style)) \
  X(744, void, camera_shake, (float* offset)) \
  X(752, uint32_t, character_load, (const char* model_path, const char* anim_path, const char* texture_dir)) \
  X(760, void, character_free, (uint32_t model)) \
  X(768, int, character_draw, (uint32_t model, const struct ZoqCharacterPose* pose, float scale, const char* anim, float phase, int loop)) \
  X(776, void, on_character, (int (*fn)(const struct ZoqCharacterPose* pose, void* user), void* user)) \
  X(784, int, character_bounds, (uint32_t model, const char* anim, float time, struct ZoqCharacterBounds* out)) \
  X(792, int, character_draw_at_time, (uint32_t model, const struct ZoqCharacterPose* pose, float scale, const char* anim, float seconds, int loop, int grounded)) \
  X(800, int, character_draw_attached, (uint32_t model, const struct ZoqCharacterPose* pose, float scale, const char* anim, float phase, int loop, int point)) \
  X(808, int, weapon_count, (void)) \
  X(816, const char*, weapon_name, (int weapon)) \
  X(824, int, weapon_valid, (int weapon)) \
  X(832, int, give_weapon, (int weapon, int ammo)) \
  X(840, int, current_weapon, (int* type, int* ammo, int* clip)) \
  X(848, int, draw_weapon_icon, (int weapon, float x, float y, float w, float h)) \
  X(856, void, set_aim_target, (int on, const float* point)) \
  X(864, int, screen_to_world, (float x, float y, float* out)) \
  X(872, int, cycle_weapon, (int direction)) \
  X(880, void, set_prop_physics, (int on)) \
  X(888, int, prop_physics, (void)) \
  X(896, uint32_t, spawn_puppet, (const float* pos, float heading_deg, int model, int look1, int look2)) \
  X(904, int, set_puppet_state, (uint32_t key, const struct ZoqPuppetState* state)) \
  X(912, int, remove_puppet, (uint32_t key)) \
  X(920, uint32_t, take_puppet_hits, (uint32_t key)) \
  X(928, int, world_to_screen, (const float* pos, float* out)) \
  X(936, int, player_condition, (int* health, int* armour, int* gait, int* firing)) \
  X(944, int, damage_player, (int amount)) \
  X(952, int, vehicle_pose, (uint32_t id, float* pos, float* orientation, float* vel)) \
  X(960, int, set_vehicle_pose, (uint32_t id, const float* pos, const float* orientation, const float* vel)) \
  X(968, int, add_pause_button, (const char* label, void (*fn)(void* user), void* user)) \
  X(976, void, enable_pause_button, (int id, int enabled)) \
  X(984, int, set_blip, (int id, const float* pos, uint32_t colour)) \
  X(992, void, remove_blip, (int id)) \
  X(1000, int, mp_set_role, (int role)) \
  X(1008, int, mp_get_vehicle, (int index, struct ZoqWorldVehicle* out)) \
  X(1016, int, mp_set_vehicle, (const struct ZoqWorldVehicle* rec)) \
  X(1024, uint32_t, mp_vehicle_handle, (uint32_t published_id)) \
  X(1032, uint32_t, mp_vehicle_id, (uint32_t local_id)) \
  X(1040, int, mp_remove_vehicle, (uint32_t published_id)) \
  X(1048, int, mp_get_ped, (int index, struct ZoqWorldPed* out)) \
  X(1056, int, mp_set_ped, (const struct ZoqWorldPed* rec)) \
  X(1064, int, mp_remove_ped, (uint32_t id)) \
  X(1072, int, mp_take_explosion, (struct ZoqWorldExplosion* out)) \
  X(1080, int, mp_add_explosion, (const struct ZoqWorldExplosion* rec)) \
  X(1088, int, player_seat, (void)) \
  X(1096, int, mp_set_player_seat, (uint32_t local_id, int seat)) \
  X(1104, int, set_puppet_seat, (uint32_t key, int seat)) \
  X(1112, int, set_blip_label, (int id, const char* label)) \
  X(1120, int, mp_take_ped_damage, (uint32_t id)) \
  X(1128, int, mp_damage_ped, (uint32_t key, int amount)) \
  X(1136, int, vehicle_seat_count, (uint32_t id)) \
  X(1144, int, mp_adopt_vehicle, (uint32_t local_id, uint32_t remote_id)) \
  X(1152, int, get_vehicle_visual, (uint32_t id, struct ZoqVehicleVisual* out)) \
  X(1160, int, set_vehicle_visual, (uint32_t id, const struct ZoqVehicleVisual* in)) \
  X(1168, int, ped_position, (uint32_t key, float* pos)) \
  X(1176, uint32_t, player_entry, (int* seat)) \
  X(1184, void, claim_mouse_rect, (float x, float y, float w, float h)) \
  X(1192, int, mp_take_skid, (struct ZoqSkidPoint* out)) \
  X(1200, int, mp_add_skid, (const struct ZoqSkidPoint* rec)) \
  X(1208, int, mp_get_pickup, (int index, struct ZoqWorldPickup* out)) \
  X(1216, int, mp_set_pickup, (const struct ZoqWorldPickup* rec)) \
  X(1224, int, mp_remove_pickup, (uint32_t id)) \
  X(1232, int, mp_take_pickup_claim, (void)) \
  X(1240, int, mp_claim_pickup, (uint32_t id, const int* pos, int in_vehicle, struct ZoqWorldPickup* out)) \
  X(1248, int, mp_grant_pickup, (const struct ZoqWorldPickup* rec)) \
  X(1256, uint32_t, take_puppet_damage, (uint32_t key)) \
  X(1264, int, get_view, (struct ZoqView* out)) \
  X(1272, int, mp_set_puppet_view, (uint32_t key, const struct ZoqView* view)) \
  X(1280, void, ui_text, (float x, float y, float size, float spacing, int flags, uint32_t colour, const char* utf8)) \
  X(1288, float, ui_text_width, (float size, float spacing, int flags, const char* utf8))

/* Stored in the table's first field. */
#define ZOQ_HOST_API_VERSION 16u
/* 8 bytes of version and size plus 161 slots of 8 bytes each; the last slot, ui_text_width, sits
   at 1288 and ends at 1296. */
#define ZOQ_HOST_API_SIZE 1296u
/* Offsets run from 8 to 1288 in steps of 8: (1288 - 8) / 8 + 1 = 161. */
#define ZOQ_HOST_API_SLOT_COUNT 161

/* Two u32 fields followed by one function pointer per slot, generated from the slot list; the
   offsets assume 8-byte function pointers, so on a target with 4-byte pointers the checks below
   stop the build. */
typedef struct ZoqHostApi {
  uint32_t version; /* ZOQ_HOST_API_VERSION */
  /* A slot at offset o exists only when size is at least o + 8; for example, ui_text at 1280 needs
     a size of at least 1288. */
  uint32_t size;    /* ZOQ_HOST_API_SIZE: test it before using a slot */
/* Turns each slot entry into a pointer field; for example, X(24, int, frame, (void)) becomes int
   (*frame)(void);. */
#define ZOQ_HOST_API_FIELD(offset, result, name, params) result(*name) params;
  /* The slot list's order fixes the field order, and with it every offset. */
  ZOQ_HOST_API_SLOTS(ZOQ_HOST_API_FIELD)
#undef ZOQ_HOST_API_FIELD
} ZoqHostApi;

/* The plug-in's exports (C linkage, visible by name):
 *   int zoq_plugin_init(const ZoqHostApi* host);  required; 0 accepts and
 *     stays loaded, any other value refuses and the plug-in is unloaded
 *   void zoq_plugin_shutdown(void);  optional; called once before unloading */
typedef int (*ZoqPluginInitFn)(const ZoqHostApi* host);
typedef void (*ZoqPluginShutdownFn)(void);
/* Marks the two exports in a plug-in built with hidden visibility. */
#ifdef __cplusplus
#define ZOQ_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#else
/* Plain C needs no linkage wrapper, only the visibility attribute, which is a GCC and Clang
   extension. */
#define ZOQ_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/* With version at 0 and size at 4, the first slot starts at 8 with no gap, on an 8-byte boundary. */
ZOQ_STATIC_ASSERT(offsetof(ZoqHostApi, version) == 0);
ZOQ_STATIC_ASSERT(offsetof(ZoqHostApi, size) == 4);
/* A second expansion of the same slot list, this time emitting one offsetof check per slot, so
   inserting or reordering a slot mid-table breaks the build. */
#define ZOQ_HOST_API_CHECK(offset, result, name, params) \
  ZOQ_STATIC_ASSERT(offsetof(ZoqHostApi, name) == offset);
ZOQ_HOST_API_SLOTS(ZOQ_HOST_API_CHECK)
#undef ZOQ_HOST_API_CHECK
ZOQ_STATIC_ASSERT(sizeof(ZoqHostApi) == ZOQ_HOST_API_SIZE);
/* Ties the count to the size: 8 + 8 * 161 = 1296. */
ZOQ_STATIC_ASSERT(8 + 8 * ZOQ_HOST_API_SLOT_COUNT == ZOQ_HOST_API_SIZE);

/* Each record below gets a sizeof check, which catches trailing padding, followed by one offset
   check per field, which catches inner padding or a reordered field. */
#define ZOQ_RECORD_FIELD(type, field, offset) ZOQ_STATIC_ASSERT(offsetof(type, field) == offset);
/* Five 4-byte fields: size, type and the payloads at 8, 12 and 16. */
ZOQ_STATIC_ASSERT(sizeof(ZoqGameEvent) == 20);
ZOQ_RECORD_FIELD(ZoqGameEvent, size, 0)
ZOQ_RECORD_FIELD(ZoqGameEvent, type, 4)
ZOQ_RECORD_FIELD(ZoqGameEvent, a, 8)
ZOQ_RECORD_FIELD(ZoqGameEvent, b, 12)
ZOQ_RECORD_FIELD(ZoqGameEvent, c, 16)
ZOQ_STATIC_ASSERT(sizeof(ZoqCharacterPose) == 124);
/* anim is two ints (24..31), so position starts at 32; the two phase floats at 48..55 close the
   56-byte minimum. */
ZOQ_RECORD_FIELD(ZoqCharacterPose, size, 0)
ZOQ_RECORD_FIELD(ZoqCharacterPose, ped, 4)
ZOQ_RECORD_FIELD(ZoqCharacterPose, flags, 8)
ZOQ_RECORD_FIELD(ZoqCharacterPose, type, 12)
ZOQ_RECORD_FIELD(ZoqCharacterPose, model, 16)
ZOQ_RECORD_FIELD(ZoqCharacterPose, gait, 20)
ZOQ_RECORD_FIELD(ZoqCharacterPose, anim, 24)
ZOQ_RECORD_FIELD(ZoqCharacterPose, position, 32)
ZOQ_RECORD_FIELD(ZoqCharacterPose, heading, 44)
ZOQ_RECORD_FIELD(ZoqCharacterPose, phase, 48)
ZOQ_RECORD_FIELD(ZoqCharacterPose, anim_time, 56)
ZOQ_RECORD_FIELD(ZoqCharacterPose, attach_rotation, 60)
ZOQ_RECORD_FIELD(ZoqCharacterPose, attach_position, 96)
ZOQ_RECORD_FIELD(ZoqCharacterPose, reaction, 108)
ZOQ_RECORD_FIELD(ZoqCharacterPose, reaction_time, 112)
ZOQ_RECORD_FIELD(ZoqCharacterPose, reaction_phase_time, 116)
ZOQ_RECORD_FIELD(ZoqCharacterPose, vehicle, 120)
ZOQ_STATIC_ASSERT(sizeof(ZoqVehicleVisual) == 68);
/* The eight scalar fields after size run from 4 to 35, then doors_open at 36 and the door angles
   from 40. */
ZOQ_RECORD_FIELD(ZoqVehicleVisual, size, 0)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, lights, 4)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, drive_flags, 8)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, tyre_flags, 12)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, skid_state, 16)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, steer, 20)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, motion1, 24)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, motion2, 28)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, motion3, 32)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, doors_open, 36)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, door_angle, 40)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, light_phase, 60)
ZOQ_RECORD_FIELD(ZoqVehicleVisual, light_seed, 64)
ZOQ_STATIC_ASSERT(sizeof(ZoqPlayerState) == 52);
/* position and velocity take 12 bytes each (4..15 and 16..27), so heading lands at 28. */
ZOQ_RECORD_FIELD(ZoqPlayerState, size, 0)
ZOQ_RECORD_FIELD(ZoqPlayerState, position, 4)
ZOQ_RECORD_FIELD(ZoqPlayerState, velocity, 16)
ZOQ_RECORD_FIELD(ZoqPlayerState, heading, 28)
ZOQ_RECORD_FIELD(ZoqPlayerState, model, 32)
ZOQ_RECORD_FIELD(ZoqPlayerState, look1, 36)
ZOQ_RECORD_FIELD(ZoqPlayerState, look2, 40)
ZOQ_RECORD_FIELD(ZoqPlayerState, flags, 44)
ZOQ_RECORD_FIELD(ZoqPlayerState, vehicle, 48)
ZOQ_STATIC_ASSERT(sizeof(ZoqVehicleState) == 56);
/* id and model come before the floats, shifting position to 12 and velocity to 24 relative to
   ZoqPlayerState. */
ZOQ_RECORD_FIELD(ZoqVehicleState, size, 0)
ZOQ_RECORD_FIELD(ZoqVehicleState, id, 4)
ZOQ_RECORD_FIELD(ZoqVehicleState, model, 8)
ZOQ_RECORD_FIELD(ZoqVehicleState, position, 12)
ZOQ_RECORD_FIELD(ZoqVehicleState, velocity, 24)
ZOQ_RECORD_FIELD(ZoqVehicleState, heading, 36)
ZOQ_RECORD_FIELD(ZoqVehicleState, health, 40)
ZOQ_RECORD_FIELD(ZoqVehicleState, colour, 44)
ZOQ_RECORD_FIELD(ZoqVehicleState, flags, 48)
ZOQ_RECORD_FIELD(ZoqVehicleState, spare, 52)
ZOQ_STATIC_ASSERT(sizeof(ZoqPedState) == 36);
/* Four u32 fields lead, so position starts at 16, heading is at 28, and flags at 32 ends the 36
   bytes. */
ZOQ_RECORD_FIELD(ZoqPedState, size, 0)
ZOQ_RECORD_FIELD(ZoqPedState, key, 4)
ZOQ_RECORD_FIELD(ZoqPedState, type, 8)
ZOQ_RECORD_FIELD(ZoqPedState, subtype, 12)
ZOQ_RECORD_FIELD(ZoqPedState, position, 16)
ZOQ_RECORD_FIELD(ZoqPedState, heading, 28)
ZOQ_RECORD_FIELD(ZoqPedState, flags, 32)
ZOQ_STATIC_ASSERT(sizeof(ZoqGround) == 24);
/* normal's three floats run 8..19, leaving status at 20. */
ZOQ_RECORD_FIELD(ZoqGround, size, 0)
ZOQ_RECORD_FIELD(ZoqGround, height, 4)
ZOQ_RECORD_FIELD(ZoqGround, normal, 8)
ZOQ_RECORD_FIELD(ZoqGround, status, 20)
ZOQ_STATIC_ASSERT(sizeof(ZoqRenderStyle) == 44);
/* tint's three floats run 12..23; the five scalar floats that follow fill 24..43. */
ZOQ_RECORD_FIELD(ZoqRenderStyle, size, 0)
ZOQ_RECORD_FIELD(ZoqRenderStyle, light_pools, 4)
ZOQ_RECORD_FIELD(ZoqRenderStyle, headlight_glow, 8)
ZOQ_RECORD_FIELD(ZoqRenderStyle, tint, 12)
ZOQ_RECORD_FIELD(ZoqRenderStyle, sepia, 24)
ZOQ_RECORD_FIELD(ZoqRenderStyle, saturation, 28)
ZOQ_RECORD_FIELD(ZoqRenderStyle, contrast, 32)
ZOQ_RECORD_FIELD(ZoqRenderStyle, brightness, 36)
ZOQ_RECORD_FIELD(ZoqRenderStyle, vignette, 40)
ZOQ_STATIC_ASSERT(sizeof(ZoqWorldVehicle) == 64);
/* Six 4-byte fields lead (0..23); position 24..35, orientation 36..51 and velocity 52..63 fill
   exactly 64 bytes. */
ZOQ_RECORD_FIELD(ZoqWorldVehicle, size, 0)
ZOQ_RECORD_FIELD(ZoqWorldVehicle, id, 4)
ZOQ_RECORD_FIELD(ZoqWorldVehicle, model, 8)
ZOQ_RECORD_FIELD(ZoqWorldVehicle, colour, 12)
ZOQ_RECORD_FIELD(ZoqWorldVehicle, health, 16)
ZOQ_RECORD_FIELD(ZoqWorldVehicle, flags, 20)
ZOQ_RECORD_FIELD(ZoqWorldVehicle, position, 24)
ZOQ_RECORD_FIELD(ZoqWorldVehicle, orientation, 36)
ZOQ_RECORD_FIELD(ZoqWorldVehicle, velocity, 52)
ZOQ_STATIC_ASSERT(sizeof(ZoqWorldPed) == 80);
/* Eleven 4-byte fields lead (0..43), then position, heading and velocity, with vehicle at 72 and
   seat at 76 closing 80 bytes. */
ZOQ_RECORD_FIELD(ZoqWorldPed, size, 0)
ZOQ_RECORD_FIELD(ZoqWorldPed, id, 4)
ZOQ_RECORD_FIELD(ZoqWorldPed, type, 8)
ZOQ_RECORD_FIELD(ZoqWorldPed, subtype, 12)
ZOQ_RECORD_FIELD(ZoqWorldPed, model, 16)
ZOQ_RECORD_FIELD(ZoqWorldPed, look1, 20)
ZOQ_RECORD_FIELD(ZoqWorldPed, look2, 24)
ZOQ_RECORD_FIELD(ZoqWorldPed, gait, 28)
ZOQ_RECORD_FIELD(ZoqWorldPed, health, 32)
ZOQ_RECORD_FIELD(ZoqWorldPed, weapon, 36)
ZOQ_RECORD_FIELD(ZoqWorldPed, flags, 40)
ZOQ_RECORD_FIELD(ZoqWorldPed, position, 44)
ZOQ_RECORD_FIELD(ZoqWorldPed, heading, 56)
ZOQ_RECORD_FIELD(ZoqWorldPed, velocity, 60)
ZOQ_RECORD_FIELD(ZoqWorldPed, vehicle, 72)
ZOQ_RECORD_FIELD(ZoqWorldPed, seat, 76)
ZOQ_STATIC_ASSERT(sizeof(ZoqPuppetState) == 48);
/* position 4..15, heading 16, velocity 20..31, then four 4-byte fields to 47. */
ZOQ_RECORD_FIELD(ZoqPuppetState, size, 0)
ZOQ_RECORD_FIELD(ZoqPuppetState, position, 4)
ZOQ_RECORD_FIELD(ZoqPuppetState, heading, 16)
ZOQ_RECORD_FIELD(ZoqPuppetState, velocity, 20)
ZOQ_RECORD_FIELD(ZoqPuppetState, gait, 32)
ZOQ_RECORD_FIELD(ZoqPuppetState, flags, 36)
ZOQ_RECORD_FIELD(ZoqPuppetState, vehicle, 40)
ZOQ_RECORD_FIELD(ZoqPuppetState, weapon, 44)
ZOQ_STATIC_ASSERT(sizeof(ZoqView) == 32);
/* position is three ints here, 4..15, so yaw starts at 16. */
ZOQ_RECORD_FIELD(ZoqView, size, 0)
ZOQ_RECORD_FIELD(ZoqView, position, 4)
ZOQ_RECORD_FIELD(ZoqView, yaw, 16)
ZOQ_RECORD_FIELD(ZoqView, pitch, 20)
ZOQ_RECORD_FIELD(ZoqView, width, 24)
ZOQ_RECORD_FIELD(ZoqView, height, 28)
ZOQ_STATIC_ASSERT(sizeof(ZoqWorldExplosion) == 36);
/* Two vectors of three floats: position 8..19 and direction 20..31, then strength at 32. */
ZOQ_RECORD_FIELD(ZoqWorldExplosion, size, 0)
ZOQ_RECORD_FIELD(ZoqWorldExplosion, kind, 4)
ZOQ_RECORD_FIELD(ZoqWorldExplosion, position, 8)
ZOQ_RECORD_FIELD(ZoqWorldExplosion, direction, 20)
ZOQ_RECORD_FIELD(ZoqWorldExplosion, strength, 32)
ZOQ_STATIC_ASSERT(sizeof(ZoqSkidPoint) == 52);
/* Six u32 fields lead (0..27); the two int triples take 28..39 and 40..51. */
ZOQ_RECORD_FIELD(ZoqSkidPoint, size, 0)
ZOQ_RECORD_FIELD(ZoqSkidPoint, vehicle, 4)
ZOQ_RECORD_FIELD(ZoqSkidPoint, wheel, 8)
ZOQ_RECORD_FIELD(ZoqSkidPoint, mark, 12)
ZOQ_RECORD_FIELD(ZoqSkidPoint, count, 16)
ZOQ_RECORD_FIELD(ZoqSkidPoint, kind, 20)
ZOQ_RECORD_FIELD(ZoqSkidPoint, source, 24)
ZOQ_RECORD_FIELD(ZoqSkidPoint, position, 28)
ZOQ_RECORD_FIELD(ZoqSkidPoint, direction, 40)
ZOQ_STATIC_ASSERT(sizeof(ZoqWorldPickup) == 32);
/* Four 4-byte fields lead, so position takes 16..27 and flags 28. */
ZOQ_RECORD_FIELD(ZoqWorldPickup, size, 0)
ZOQ_RECORD_FIELD(ZoqWorldPickup, id, 4)
ZOQ_RECORD_FIELD(ZoqWorldPickup, type, 8)
ZOQ_RECORD_FIELD(ZoqWorldPickup, amount, 12)
ZOQ_RECORD_FIELD(ZoqWorldPickup, position, 16)
ZOQ_RECORD_FIELD(ZoqWorldPickup, flags, 28)
ZOQ_STATIC_ASSERT(sizeof(ZoqCharacterBounds) == 32);
/* min 4..15, max 16..27 and duration 28 make the 32 bytes that Character_Bounds writes. */
ZOQ_RECORD_FIELD(ZoqCharacterBounds, size, 0)
ZOQ_RECORD_FIELD(ZoqCharacterBounds, min, 4)
ZOQ_RECORD_FIELD(ZoqCharacterBounds, max, 16)
ZOQ_RECORD_FIELD(ZoqCharacterBounds, duration, 28)
#undef ZOQ_RECORD_FIELD

#ifdef __cplusplus
}
#endif

#endif
