// Imported sibling-game characters: when the Dizoda has imported them into
// the mod's folder, fourteen 3D models drawn in place of the flat ped
// sprites while the third-person camera is active, each with an animation
// clip chosen from the ped's pose. Everything is loaded once at setup; the
// drawing goes through the game's character hook.
#include <stdio.h>
#include <string.h>

#include "characters_list.h"
#include "enhancements.h"

namespace {

constexpr size_t kMaxPath = 2048;
constexpr int kVariants = 6;
const char* const men[kVariants] = {"male01", "male02", "male03", "b_man1", "worker1", "p_man1"};
const char* const women[kVariants] = {"female01", "female02", "female03", "b_wom1", "shopper1", "p_wom1"};

// Bike clips: kind × 7 + clip index.
const char* const clips[4 * 7] = {
    "BIKEv_Ride", "BIKEv_Still", "BIKEv_pushes", "BIKEv_jumponL", "BIKEv_jumponR", "BIKEv_getoffLHS", "BIKEv_getoffRHS",
    "BIKEh_Ride", "BIKEh_Still", "BIKEh_pushes", "BIKEh_jumponL", "BIKEh_jumponR", "BIKEh_getoffLHS", "BIKEh_getoffRHS",
    "BIKEd_Ride", "BIKEd_Still", "BIKEd_pushes", "BIKEd_jumponL", "BIKEd_jumponR", "BIKEd_getoffLHS", "BIKEd_getoffRHS",
    "BIKEs_Ride", "BIKEs_Still", "BIKEs_pushes", "BIKEs_jumponL", "BIKEs_jumponR", "BIKEs_getoffLHS", "BIKEs_getoffRHS",
};
const struct {
  const char* name;
  int kind;
} bike_kinds[] = {{"angel", 1}, {"angel2", 1}, {"chopper", 1}, {"gang_angel", 1},
                  {"sanchez", 2}, {"pcj600", 3}, {"nrg900", 3}};

// Pose flags.
constexpr uint32_t kPlayer = 1u << 0, kSeated = 1u << 1, kDying = 1u << 2, kOnBike = 1u << 3, kRightSide = 1u << 4,
                   kAttachment = 1u << 5, kReaction = 1u << 6, kFlaggedReaction = 1u << 7;

// Saved setting.
int enabled;

// Run-time state.
int ready;
uint32_t player_model, cop_model, male[kVariants], female[kVariants];
float model_scale;
const char* dir = "";  // the mod's folder, ending in a separator

// A file below the mod's folder: `pattern` takes the folder and `name`.
// False when the path would not fit.
bool path_of(char (&out)[kMaxPath], const char* pattern, const char* name = "") {
  const int n = snprintf(out, sizeof out, pattern, dir, name);
  return n >= 0 && (size_t)n < sizeof out;
}

// The pairs of the import's characters.txt. The file is a few hundred bytes;
// what lies past the buffer is not read.
constexpr int kMaxPairs = 32;
WbyPair pairs[kMaxPairs];
int pair_count;

void read_pairs() {
  pair_count = 0;
  char path[kMaxPath];
  if (!path_of(path, "%swby/characters.txt%s")) return;
  FILE* f = fopen(path, "rb");
  if (!f) return;
  static char text[8192];
  size_t size = fread(text, 1, sizeof text, f);
  fclose(f);
  if (size == sizeof text)  // a longer file: its cut last line is not a line
    while (size > 0 && text[size - 1] != '\n') --size;
  pair_count = wby_parse_pairs(text, size, pairs, kMaxPairs);
}

// The dictionary the import paired with the model, else the model's name.
const char* texture_folder(const char* name) {
  for (int i = 0; i < pair_count; ++i)
    if (strcmp(pairs[i].model, name) == 0) return pairs[i].texture;
  return name;
}

uint32_t load(const char* name, const char* texture_name) {
  char model[kMaxPath], bank[kMaxPath], textures[kMaxPath];
  if (!path_of(model, "%swby/models/%s.dff", name) || !path_of(bank, "%swby/ped.ifp%s") ||
      !path_of(textures, "%swby/textures/%s", texture_name))
    return 0;
  return enh_api->character_load(model, bank, textures);
}

uint32_t load(const char* name) { return load(name, texture_folder(name)); }

bool import_present() {
  char path[kMaxPath];
  if (!path_of(path, "%swby/source.txt%s")) return false;
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

// The player's height in the idle pose (z is up), if plausible.
bool player_height(float& h) {
  ZoqCharacterBounds b{};
  b.size = sizeof b;
  if (!enh_api->character_bounds(player_model, "IDLE_stance", 0.0f, &b)) return false;
  h = b.max[2] - b.min[2];
  return h > 0.1f && h < 4.0f;
}

int render(const ZoqCharacterPose* pose, void*);

void setup() {
  ready = 0;
  enabled = 1;
  player_model = cop_model = 0;
  memset(male, 0, sizeof male);
  memset(female, 0, sizeof female);
  if (!ENH_HAS(on_character) || !ENH_HAS(character_load) || !ENH_HAS(character_draw) ||
      !ENH_HAS(character_bounds) || !ENH_HAS(character_draw_at_time)) {
    enh_label("3D characters need a newer game");
    return;
  }
  // Without its folder the mod cannot find an import (a relative path would
  // look in whatever folder the game runs in).
  const char* folder = ENH_HAS(mod_dir) ? enh_api->mod_dir(enh_self) : nullptr;
  dir = folder ? folder : "";
  if (!folder || !import_present()) {
    enh_label("Import an WBY 2.4.379 APK in the Dizoda for 3D people");
    return;
  }
  read_pairs();
  player_model = load("player");
  cop_model = load("cop");
  for (int i = 0; i < kVariants; ++i) {
    male[i] = load(men[i]);
    female[i] = load(women[i]);
  }
  float h = 0.0f;
  if (!player_model || !cop_model || !player_height(h)) {
    enh_label("WBY character import is incomplete; using sprites");
    return;
  }
  model_scale = 1.25f / h;  // every character at the player's scale: 1.25 units tall
  ready = 1;
  for (int i = 1; i < kVariants; ++i) {
    if (!male[i]) male[i] = male[0];
    if (!female[i]) female[i] = female[0];
  }
  enh_toggle("3D people in third person (WBY)", &enabled);
  enh_saved_int("wby.characters", &enabled);
  enh_api->on_character(enh_self, render, nullptr);
}

// The bike's kind from its model name (lower case, without ".vehicle"); an
// unknown or unnamed bike is kind 0.
const char* bike_clip(const ZoqCharacterPose* pose, int clip) {
  int kind = 0;
  ZoqVehicleState v{};
  v.size = sizeof v;
  const char* name = nullptr;
  if (pose->size >= 124 && pose->vehicle != 0 && ENH_HAS(get_vehicle) && ENH_HAS(vehicle_name) &&
      enh_api->get_vehicle(pose->vehicle, &v))
    name = enh_api->vehicle_name((int)v.model);
  if (name) {
    char lower[32];
    size_t n = 0;
    for (; name[n] && n < 31; ++n) lower[n] = (name[n] >= 'A' && name[n] <= 'Z') ? (char)(name[n] + 32) : name[n];
    lower[n] = '\0';
    if (n >= 8 && strcmp(lower + n - 8, ".vehicle") == 0) lower[n - 8] = '\0';
    for (const auto& k : bike_kinds)
      if (strcmp(lower, k.name) == 0) kind = k.kind;
  }
  return clips[kind * 7 + clip];
}

// ---- drawing -----------------------------------------------------------------

bool has_field(const ZoqCharacterPose* pose, uint32_t end) { return pose->size >= end; }

bool can_attach(const ZoqCharacterPose* pose) {
  return ENH_HAS(character_draw_attached) && has_field(pose, 108) && (pose->flags & kAttachment);
}

struct Draw {
  uint32_t model;
  const ZoqCharacterPose* pose;
  float phase;  // the default time, phase[0]

  int plain(const char* clip, float t, int loop) const {
    return enh_api->character_draw(model, pose, model_scale, clip, t, loop);
  }
  int at_time(const char* clip, float seconds) const {
    return enh_api->character_draw_at_time(model, pose, model_scale, clip, seconds, 0, 1);
  }
  int attached(const char* clip, int loop, int point) const {
    return enh_api->character_draw_attached(model, pose, model_scale, clip, phase, loop, point);
  }
  // On a bike: fixed to the bike's seat, or the sprite when the game gave
  // no attachment.
  int riding(const char* clip, int loop) const { return can_attach(pose) ? attached(clip, loop, 1) : 0; }
  // In a car seat (or a roll): attached to its lowest point when the game
  // gave the placement, else standing.
  int seated(const char* clip, int loop) const {
    if ((pose->flags & kSeated) && can_attach(pose)) return attached(clip, loop, -1);
    return plain(clip, phase, loop);
  }
};

uint32_t model_for(const ZoqCharacterPose* pose) {
  if (pose->flags & kPlayer) return player_model;
  if (pose->type == 10) return cop_model;
  const uint32_t variant = pose->ped % kVariants;
  return pose->model != 0 ? male[variant] : female[variant];
}

const char* gait_clip(const ZoqCharacterPose* pose) {
  const int who = (pose->flags & kPlayer) ? 0 : pose->model != 0 ? 1 : 2;
  static const char* const walk[3] = {"WALK_player", "WALK_civi", "WOMAN_walknorm"};
  static const char* const run[3] = {"run_player", "run_civi", "woman_run"};
  if (pose->gait == 0) return pose->model != 0 ? "IDLE_stance" : "woman_idlestance";
  if (pose->gait == 1) return walk[who];
  if (pose->gait == 2) return run[who];
  return "sprint_civi";
}

const char* side(const ZoqCharacterPose* pose, const char* right, const char* left) {
  return (pose->flags & kRightSide) ? right : left;
}

int draw_seated(const Draw& d, const ZoqCharacterPose* pose, int action) {
  switch (action) {
    case 14: return d.seated(side(pose, "CAR_getout_RHS", "CAR_getout_LHS"), 0);
    case 12: return d.seated(side(pose, "CAR_getin_RHS", "CAR_getin_LHS"), 0);
    case 6:
    case 8: return d.seated(side(pose, "CAR_open_RHS", "CAR_open_LHS"), 0);
    case 84:
    case 90: {
      const int base = action == 84 ? 5 : 3;
      const char* clip = bike_clip(pose, base + ((pose->flags & kRightSide) ? 1 : 0));
      return (pose->flags & kOnBike) ? d.riding(clip, 0) : d.seated(clip, 0);
    }
    default: return 0;
  }
}

int render(const ZoqCharacterPose* pose, void*) {
  if (!pose || !has_field(pose, 56) || !ready || !enabled || !enh_third_person_active()) return 0;
  const Draw d{model_for(pose), pose, pose->phase[0]};
  if (!d.model) return 0;
  const int action = pose->anim[0];
  const uint32_t flags = pose->flags;
  if (flags & kOnBike) return d.riding(bike_clip(pose, action == 166 ? 1 : action == 164 ? 2 : 0), 1);
  if ((flags & kReaction) && has_field(pose, 124)) {
    if (pose->reaction == 1 || pose->reaction == 5)
      return d.at_time((flags & kFlaggedReaction) ? "getup_front" : "getup", pose->reaction_phase_time);
    const bool front = action == 26 || action == 44 || action == 50;
    return d.at_time(front ? "KO_skid_front" : "KO_skid_back", pose->reaction_time);
  }
  if ((flags & kDying) || action == 24 || action == 26) {
    if (!has_field(pose, 60)) return 0;
    return d.at_time(action == 26 ? "KO_skid_front" : "KO_skid_back", pose->anim_time);
  }
  if (action == 60) return d.seated("commando_roll", 0);
  if (!(flags & kSeated)) return d.plain(gait_clip(pose), pose->gait == 0 ? d.phase : pose->phase[1], 1);
  return draw_seated(d, pose, action);
}

}  // namespace

const enh_feature wby_characters = {"Imported WBY characters", setup, nullptr, nullptr, nullptr, nullptr};
