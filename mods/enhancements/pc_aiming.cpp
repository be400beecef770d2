// Mouse aiming: while the player is on foot, the game's aim points at the
// world under the cursor (or the screen centre under the third-person
// camera), optionally snapped to a nearby person; a crosshair that kicks on
// each shot, and the wheel cycles weapons.
#include "enhancements.h"

namespace {

// Saved settings.
int enabled, crosshair, assist, wheel_switch;

// Run-time state.
int available, applied, on_target;
float aim_x, aim_y, kick;
int last_type, last_ammo;

void release() {
  if (!applied) return;
  applied = 0;
  on_target = 0;
  enh_api->set_aim_target(0, nullptr);
}

void setup() {
  available = enh_api->size >= 936 && ENH_HAS(set_aim_target) && ENH_HAS(screen_to_world) && ENH_HAS(player_state);
  applied = on_target = 0;
  aim_x = aim_y = kick = 0.0f;
  last_type = -1, last_ammo = -2;
  enabled = 0, crosshair = 1, assist = 1, wheel_switch = 1;
  if (!available) {
    enh_label("Needs a newer game");
    return;
  }
  enh_saved_int("pc_aiming", &enabled);
  enh_saved_int("pc_aiming_crosshair", &crosshair);
  enh_saved_int("pc_aiming_assist", &assist);
  enh_saved_int("pc_aiming_wheel", &wheel_switch);
  enh_toggle("Aim with the mouse", &enabled);
  enh_toggle("Crosshair", &crosshair);
  enh_toggle("Aim assist (snap to people)", &assist);
  if (ENH_HAS(cycle_weapon)) enh_toggle("Mouse wheel switches weapons", &wheel_switch);
}

bool on_foot() {
  ZoqPlayerState p{};
  p.size = sizeof p;
  if (!enh_api->player_state(&p) || (p.flags & 0x7)) return false;
  return !(ENH_HAS(menu_is_open) && enh_api->menu_is_open());
}

void find_aim_point() {
  if (enh_third_person_active()) {
    aim_x = ENH_HAS(screen_width) ? enh_api->screen_width() * 0.5f : 0.0f;
    aim_y = ENH_HAS(screen_height) ? enh_api->screen_height() * 0.5f : 0.0f;
  } else if (ENH_HAS(get_mouse)) {
    enh_api->get_mouse(&aim_x, &aim_y);
  }
}

// Moves the point onto the person nearest to it (horizontally, strictly
// within 1.5 units), raised by 1; whether one was taken. Distances are
// measured from the point under the cursor, not from a person taken
// earlier in the loop.
bool snap_to_ped(float point[3]) {
  const float cursor[2] = {point[0], point[1]};
  if (!ENH_HAS(ped_count) || !ENH_HAS(ped_state)) return false;
  float best = 2.25f;
  bool taken = false;
  const int count = enh_api->ped_count();
  for (int i = 0; i < count; ++i) {
    ZoqPedState ped{};
    ped.size = sizeof ped;
    if (!enh_api->ped_state(i, &ped) || (ped.flags & 0x1)) continue;
    const float dx = ped.position[0] - cursor[0], dy = ped.position[1] - cursor[1];
    const float d2 = dx * dx + dy * dy;
    if (!(d2 < best)) continue;
    best = d2;
    point[0] = ped.position[0], point[1] = ped.position[1], point[2] = ped.position[2] + 1.0f;
    taken = true;
  }
  return taken;
}

// Less ammunition in the same weapon than last frame is a shot.
void detect_shot() {
  int type = -1, ammo = 0, clip = 0;
  if (!ENH_HAS(current_weapon) || !enh_api->current_weapon(&type, &ammo, &clip)) return;
  if (type == last_type && ammo != -1 && last_ammo >= 0 && ammo < last_ammo) kick = 1.0f;
  last_type = type;
  last_ammo = ammo;
}

void frame(float dt) {
  if (kick > 0.0f)
    kick -= (10.0f * dt < 1.0f ? 10.0f * dt : 1.0f) * kick;
  else
    kick = 0.0f;
  if (!available) return;
  if (!enabled || !on_foot()) {
    release();
    return;
  }
  find_aim_point();
  float point[3] = {0.0f, 0.0f, 0.0f};
  if (!enh_api->screen_to_world(aim_x, aim_y, point)) {
    release();
    return;
  }
  on_target = assist && snap_to_ped(point);
  enh_api->set_aim_target(1, point);
  applied = 1;
  detect_shot();
}

void cycle_with_wheel() {
  if (!wheel_switch || enh_third_person_active() || !ENH_HAS(cycle_weapon) || !ENH_HAS(mouse_wheel)) return;
  const float wheel = enh_api->mouse_wheel();
  if (!(wheel > 0.0f || wheel < 0.0f)) return;
  enh_api->cycle_weapon(wheel > 0.0f ? 1 : -1);
  if (ENH_HAS(consume_wheel)) enh_api->consume_wheel();
}

void draw_crosshair() {
  if (!crosshair || !ENH_HAS(rect)) return;
  const float x = aim_x, y = aim_y, g = 3.0f + 6.0f * kick;
  const uint32_t shadow = 0x000000A0u, arm = on_target ? 0xF04838F0u : 0xF2C230F0u;
  const struct {
    float x, y, w, h;
    uint32_t colour;
  } pieces[] = {
      {x - g - 8, y - 2, 9, 4, shadow}, {x + g - 1, y - 2, 9, 4, shadow}, {x - 2, y - g - 8, 4, 9, shadow},
      {x - 2, y + g - 1, 4, 9, shadow}, {x - g - 7, y - 1, 7, 2, arm},    {x + g, y - 1, 7, 2, arm},
      {x - 1, y - g - 7, 2, 7, arm},    {x - 1, y + g, 2, 7, arm},        {x - 1, y - 1, 2, 2, arm},
  };
  for (const auto& p : pieces) enh_api->rect(p.x, p.y, p.w, p.h, p.colour);
}

void hud(float) {
  if (!applied) return;
  cycle_with_wheel();
  draw_crosshair();
}

}  // namespace

const enh_feature pc_aiming = {"PC AIMING", setup, frame, hud, nullptr, release};
