/* The interface between NHBZOQ and its plug-ins: the records that cross it.
 * Records are plain little-endian structures of 4-byte fields without
 * padding; each begins with its size in bytes. */
#ifndef ZOQ_HOST_API_H
#define ZOQ_HOST_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the plug-in records are little-endian and are shared as they lie in memory"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A game event, queued during a tick and delivered at its end. */
typedef struct ZoqGameEvent {
  uint32_t size; /* 20 */
  uint32_t type; /* 1 vehicle spawned, 2 removed, 3 destroyed, 4 player entered, 5 player left,
                    6 radio station selected, 7 pedestrian killed or knocked down */
  uint32_t a;
  int32_t b;
  int32_t c;
} ZoqGameEvent;

/* A character about to be drawn. */
typedef struct ZoqCharacterPose {
  uint32_t size;  /* 124 */
  uint32_t ped;   /* ped key; 0 for the local player */
  uint32_t flags; /* bit 0 local player, 1 seated, 2 dying or dead, 3 on a bike, 4 one-shot pair flag,
                     5 attachment fields valid, 6 in a hit reaction, 7 flagged reaction */
  int32_t type;   /* population type; 13 for the player */
  uint32_t model; /* sprite model 0 or 1 */
  uint32_t gait;  /* speed class 0..3 */
  int32_t anim[2];
  float position[3]; /* world units */
  float heading;     /* degrees */
  float phase[2];
  float anim_time;
  float attach_rotation[9];
  float attach_position[3];
  int32_t reaction; /* -1 none */
  float reaction_time;
  float reaction_phase_time;
  uint32_t vehicle; /* vehicle id of the attachment */
} ZoqCharacterPose;

/* What a remote copy of a vehicle needs to look like it. */
typedef struct ZoqVehicleVisual {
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
  uint32_t door_angle[5];
  uint32_t light_phase;
  uint32_t light_seed;
} ZoqVehicleVisual;

#ifdef __cplusplus
}
static_assert(sizeof(ZoqGameEvent) == 20);
static_assert(sizeof(ZoqCharacterPose) == 124);
static_assert(sizeof(ZoqVehicleVisual) == 68);

static_assert(offsetof(ZoqCharacterPose, ped) == 4);
static_assert(offsetof(ZoqCharacterPose, flags) == 8);
static_assert(offsetof(ZoqCharacterPose, type) == 12);
static_assert(offsetof(ZoqCharacterPose, model) == 16);
static_assert(offsetof(ZoqCharacterPose, gait) == 20);
static_assert(offsetof(ZoqCharacterPose, anim) == 24);
static_assert(offsetof(ZoqCharacterPose, position) == 32);
static_assert(offsetof(ZoqCharacterPose, heading) == 44);
static_assert(offsetof(ZoqCharacterPose, phase) == 48);
static_assert(offsetof(ZoqCharacterPose, anim_time) == 56);
static_assert(offsetof(ZoqCharacterPose, attach_rotation) == 60);
static_assert(offsetof(ZoqCharacterPose, attach_position) == 96);
static_assert(offsetof(ZoqCharacterPose, reaction) == 108);
static_assert(offsetof(ZoqCharacterPose, reaction_time) == 112);
static_assert(offsetof(ZoqCharacterPose, reaction_phase_time) == 116);
static_assert(offsetof(ZoqCharacterPose, vehicle) == 120);

static_assert(offsetof(ZoqVehicleVisual, lights) == 4);
static_assert(offsetof(ZoqVehicleVisual, drive_flags) == 8);
static_assert(offsetof(ZoqVehicleVisual, tyre_flags) == 12);
static_assert(offsetof(ZoqVehicleVisual, skid_state) == 16);
static_assert(offsetof(ZoqVehicleVisual, steer) == 20);
static_assert(offsetof(ZoqVehicleVisual, motion1) == 24);
static_assert(offsetof(ZoqVehicleVisual, motion2) == 28);
static_assert(offsetof(ZoqVehicleVisual, motion3) == 32);
static_assert(offsetof(ZoqVehicleVisual, doors_open) == 36);
static_assert(offsetof(ZoqVehicleVisual, door_angle) == 40);
static_assert(offsetof(ZoqVehicleVisual, light_phase) == 60);
static_assert(offsetof(ZoqVehicleVisual, light_seed) == 64);
#endif

#endif
