// The gameplay slots of the plug-in host table: thin checks and unit
// conversions around the game's own operations, and the conventions they
// share (world units, degrees, record sizes).
#pragma once

#include <cstdint>

#include "zoq_host_api.h"

// Writes every gameplay slot of the table; the player and vehicle slots
// (gameplayapi_vehicles.cpp) through the second, the multiplayer, puppet and
// view slots (gameplayapi_multiplayer.cpp) through the third.
void GameplayApi_Fill(ZoqHostApi* table);
void GameplayApi_FillPlayerAndVehicles(ZoqHostApi* table);
void GameplayApi_FillMultiplayer(ZoqHostApi* table);
// The index in the game's vehicle list of the vehicle with that id; -1 for
// id 0 or an id that names no vehicle.
int GameplayApi_VehicleIndex(uint32_t id);
// What the plug-in named (a stopped one) set through the table is given
// back: each of the free camera, game speed, field of view, camera yaw
// override, render style, aim target, game clock, player speed factor and
// render distance, where its value is the one in force, goes back to the
// latest that a running plug-in set, else to the game's own; its blips go.
void GameplayApi_GiveBack(uint32_t plugin);
// Plug-in shutdown: the values that only plug-ins change go back to the
// game's own (free camera off, no yaw or field-of-view override, the default
// render style), every plug-in blip goes, and no plug-in holds a value (the
// others, such as game speed and the clock, stay as they are).
void GameplayApi_ResetPluginValues();

// Positions given by a plug-in must be finite and within +-32768 units on
// every axis; velocities within +-512 units per second.
bool GameplayApi_PositionOk(const float* xyz);
// One such coordinate or extent (screen rectangles and clips too).
bool GameplayApi_CoordinateOk(float v);
bool GameplayApi_VelocityOk(const float* xyz);
// 20.12 fixed point to world units, one value or a point.
float GameplayApi_Units(int32_t fixed);
void GameplayApi_ToUnits(const int32_t* fixed, float* out);
// World units to 20.12 fixed point, rounding half away from zero.
int32_t GameplayApi_Fixed(float units);
// World units to 20.12 fixed point, truncating toward zero (set_pos,
// set_blip, set_aim_target).
int32_t GameplayApi_FixedTruncated(float units);
// The game's 16-bit angle as plug-in degrees (the game's positive turn is
// negative in degrees) and back, wrapping into the 16-bit range.
float GameplayApi_Degrees(int16_t angle);
int16_t GameplayApi_Angle(float degrees);
// Fills a plug-in record: refused (false, nothing written) for a null record
// or one whose size field is below minSize; else the first minSize bytes of
// `record` are copied with the size field set to minSize, and no byte beyond.
bool GameplayApi_FillRecord(void* out, const void* record, uint32_t minSize);
// Whether a record the plug-in passes is there and large enough.
bool GameplayApi_RecordOk(const void* in, uint32_t minSize);
