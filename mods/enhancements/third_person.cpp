// Third-person camera: a chase camera behind the player steered with the
// mouse, over the shoulder on foot and further back in vehicles, pulled in
// by walls and kept above the ground. It drives the game camera through the
// free camera, the yaw override, the field of view and the render distance,
// and gives all of them back when it stops.
#include <math.h>

#include "enhancements.h"

namespace {

// The SDL scancodes: V flips the setting whenever the camera is available, C looks back from a
// vehicle while held.
constexpr int kKeyV = 25, kKeyC = 6;
// Indexed by recenter: 0 turns following off, 1 and 2 swing the camera back at a normal and a
// quicker rate.
const char* const recenter_names[] = {"Off", "Normal", "Quick"};

// Saved settings.
int enabled;
float distance_foot, distance_car, shoulder, fov, sensitivity;
int invert_y, recenter;
float view_distance;

// Run-time state.
int available, active;
float yaw, pitch, zoom;
float pivot[3];
// distance is the eased distance after collision; idle counts seconds since the mouse last moved.
float want_distance, distance, side, speed_fov, idle;
// The game's render distance is kept at take-over so release can restore it; an applied value of 0
// makes the first frame send the setting.
float game_render_distance, applied_render_distance;

// A huge or broken angle (from the game or the mouse) would keep the loop
// going for ever: it is reduced first.
float wrap(float a) {
  if (!isfinite(a)) return 0.0f;
  // Cuts a huge angle down before the loops, e.g. 72030 becomes 30, so they run at most a few
  // times.
  if (fabsf(a) > 36000.0f) a = fmodf(a, 360.0f);
  while (a > 180.0f) a -= 360.0f;
  while (a < -180.0f) a += 360.0f;
  return a;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The share of the way an exponential ease covers in dt at this rate.
float ease(float rate, float dt) { return 1.0f - expf(-rate * dt); }

bool menu_showing() { return ENH_HAS(menu_is_open) && enh_api->menu_is_open(); }

void set_captured(int on) {
  if (ENH_HAS(set_captured)) enh_api->set_captured(on);
}

void release() {
  // frame calls this every frame while the camera is off, so once given back it does nothing
  // further.
  if (!active) return;
  active = 0;
  enh_api->free_cam(0, nullptr, 0.0f, 0.0f);
  enh_api->camera_yaw_override(0, 0.0f);
  enh_api->camera_fov(0.0f);
  set_captured(0);
  if (ENH_HAS(set_render_distance)) enh_api->set_render_distance(game_render_distance);
}

void setup() {
  const ZoqApi* a = enh_api;
  available = a->size >= 728 && ENH_HAS(camera_yaw_override) && ENH_HAS(camera_fov) && ENH_HAS(world_line) &&
              ENH_HAS(player_state) && ENH_HAS(ground) && ENH_HAS(free_cam);
  active = 0;
  // The defaults are set before the saved settings are registered, which read a stored value with
  // these as the fallback.
  enabled = 0, distance_foot = 6, distance_car = 10, shoulder = 0.8f, fov = 62, sensitivity = 0.15f;
  invert_y = 0, recenter = 1, view_distance = 240;
  if (!available) {
    enh_label("Needs a newer game (camera API version 5)");
    return;
  }
  enh_saved_int("third_person.enabled", &enabled);
  enh_saved_float("third_person.distance_foot", &distance_foot);
  enh_saved_float("third_person.distance_vehicle", &distance_car);
  enh_saved_float("third_person.shoulder", &shoulder);
  enh_saved_float("third_person.fov", &fov);
  enh_saved_float("third_person.sensitivity", &sensitivity);
  enh_saved_int("third_person.invert_y", &invert_y);
  enh_saved_int("third_person.recenter", &recenter);
  enh_saved_float("third_person.view_distance", &view_distance);
  enh_toggle("Third-person camera (V)", &enabled);
  enh_slider("Distance on foot", &distance_foot, 3, 20, 0.5f);
  enh_slider("Distance in vehicles", &distance_car, 5, 30, 0.5f);
  enh_slider("Over-the-shoulder offset", &shoulder, 0, 2, 0.1f);
  enh_slider("Field of view", &fov, 40, 100, 1);
  enh_slider("Mouse sensitivity", &sensitivity, 0.03f, 0.5f, 0.01f);
  enh_toggle("Invert mouse Y", &invert_y);
  if (ENH_HAS(menu_choice)) enh_api->menu_choice(enh_self, "Follow vehicle", &recenter, recenter_names, 3);
  enh_slider("View distance", &view_distance, 120, 720, 60);
}

int key(int scancode) {
  if (scancode == kKeyV && available) {
    enabled = !enabled;
    return 1;
  }
  // C is claimed only while the camera runs, so the key is left alone otherwise.
  return scancode == kKeyC && active;
}

// Where the camera looks at and how the player moves this frame.
struct Subject {
  float target[3];
  float speed, heading;
  bool vehicle;
};

bool query_subject(Subject& s) {
  ZoqPlayerState p{};
  p.size = sizeof p;
  // A failed query or flag bit 0x1 makes frame give the camera back.
  if (!enh_api->player_state(&p) || (p.flags & 0x1)) return false;
  s = Subject{{p.position[0], p.position[1], p.position[2] + 1.6f},
              sqrtf(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1]),
              p.heading,
              false};
  ZoqVehicleState v{};
  v.size = sizeof v;
  // The vehicle replaces the on-foot subject only when flag 0x2 is set, the id is nonzero and the
  // lookup succeeds.
  if ((p.flags & 0x2) && p.vehicle != 0 && ENH_HAS(get_vehicle) && enh_api->get_vehicle(p.vehicle, &v))
    s = Subject{{v.position[0], v.position[1], v.position[2] + 1.8f},
                sqrtf(v.velocity[0] * v.velocity[0] + v.velocity[1] * v.velocity[1]),
                v.heading,
                true};
  return true;
}

void take_over(const Subject& s) {
  float position[3], camera_yaw = 0.0f, camera_pitch = 0.0f;
  // Without get_camera the chase starts at yaw 0.
  if (ENH_HAS(get_camera)) enh_api->get_camera(position, &camera_yaw, &camera_pitch);
  yaw = camera_yaw;
  want_distance = s.vehicle ? distance_car : distance_foot;
  pitch = -34.0f;
  zoom = 1.0f;
  distance = side = speed_fov = idle = 0.0f;
  for (int i = 0; i < 3; ++i) pivot[i] = s.target[i];
  game_render_distance = ENH_HAS(get_render_distance) ? enh_api->get_render_distance() : 0.0f;
  applied_render_distance = 0.0f;
  active = 1;
}

// Mouse motion this frame (none while the menu shows); the wheel zooms.
void read_mouse(bool menu, float& dx, float& dy) {
  dx = dy = 0.0f;
  if (menu) {
    set_captured(0);
    return;
  }
  set_captured(1);
  if (ENH_HAS(mouse_delta)) enh_api->mouse_delta(&dx, &dy);
  const float wheel = ENH_HAS(mouse_wheel) ? enh_api->mouse_wheel() : 0.0f;
  // wheel != wheel catches a NaN.
  if (wheel == 0.0f || wheel != wheel) return;
  // Each step scales by 0.9 in or 1.1 out: 1.0 becomes 0.9, then 0.81.
  zoom = clampf(zoom * (wheel > 0.0f ? 0.9f : 1.1f), 0.4f, 2.5f);
  if (ENH_HAS(consume_wheel)) enh_api->consume_wheel();
}

// Swings the camera back behind a moving vehicle once the mouse rests.
void follow_vehicle(const Subject& s, float dt) {
  if (!s.vehicle || recenter == 0 || idle <= 0.8f || s.speed <= 2.0f) return;
  // E.g. at speed 30 the factor clamps to 1, giving 2.5 per second (6 on Quick); at speed 3 it is
  // 0.3, giving 0.75.
  const float rate = clampf(s.speed / 15.0f, 0.3f, 1.0f) * (recenter == 2 ? 6.0f : 2.5f);
  // The inner wrap takes the short way round: heading 170 and yaw -170 differ by 340, wrapped to
  // -20.
  yaw = wrap(yaw + wrap(s.heading - yaw) * ease(rate, dt));
  pitch += (-28.0f - pitch) * ease(0.5f * rate, dt);
}

void move_pivot(const Subject& s, float dt) {
  const float k = ease(s.vehicle ? 14.0f : 22.0f, dt);
  for (int i = 0; i < 3; ++i) {
    pivot[i] += (s.target[i] - pivot[i]) * k;
    // However fast the subject moves, the pivot never trails it by more than 4 units on any axis.
    if (pivot[i] > s.target[i] + 4.0f) pivot[i] = s.target[i] + 4.0f;
    if (pivot[i] < s.target[i] - 4.0f) pivot[i] = s.target[i] - 4.0f;
  }
}

// The distance the world allows along the view ray from o, eased out or
// pulled in at once.
void collide(const float o[3], const float f[3], float d, float dt) {
  const float end[3] = {o[0] - d * f[0], o[1] - d * f[1], o[2] - d * f[2]};
  float fraction = 1.0f;
  // A hit keeps the camera 0.4 short of it: d 10 with fraction 0.5 allows 4.6.
  float allowed = enh_api->world_line(o, end, &fraction) == 1 ? d * fraction - 0.4f : d;
  if (allowed > d) allowed = d;
  // Written as a negation so a NaN also becomes the 0.6 minimum.
  if (!(allowed >= 0.6f)) allowed = 0.6f;
  // Moving out is eased, but moving in is immediate so the camera is never left behind a wall.
  if (distance <= allowed)
    distance += (allowed - distance) * ease(5.0f, dt);
  else
    distance = allowed;
}

void keep_above_ground(float p[3]) {
  ZoqGround g{};
  g.size = sizeof g;
  // The ground is tested before the shake is added, so the shake can still move the point.
  if (enh_api->ground(p, &g) && p[2] < g.height + 0.5f) p[2] = g.height + 0.5f;
  if (!ENH_HAS(camera_shake)) return;
  float shake[3] = {0.0f, 0.0f, 0.0f};
  enh_api->camera_shake(shake);
  for (int i = 0; i < 3; ++i) p[i] += shake[i];
}

void frame(float dt) {
  Subject s;
  if (!available || !enabled || !query_subject(s)) {
    release();
    return;
  }
  if (!active) take_over(s);
  const bool menu = menu_showing();
  float dx, dy;
  read_mouse(menu, dx, dy);
  yaw = wrap(yaw - sensitivity * dx);
  const float look = sensitivity * dy;
  // The clamp keeps the camera above the pivot, since the position is o minus distance times f.
  pitch = clampf(invert_y ? pitch + look : pitch - look, -82.0f, -12.0f);
  idle = (dx == 0.0f && dy == 0.0f) ? idle + dt : 0.0f;
  follow_vehicle(s, dt);
  move_pivot(s, dt);

  // Looking back changes only the view; yaw is untouched, so releasing C returns the previous
  // view.
  const bool look_back = s.vehicle && !menu && ENH_HAS(key_down) && enh_api->key_down(kKeyC);
  const float view_yaw = look_back ? wrap(s.heading + 180.0f) : yaw;
  const float psi = view_yaw * (3.14159265f / 180.0f), theta = pitch * (3.14159265f / 180.0f);
  // Yaw 0 looks along +y; with pitch -34 the z part is about -0.56, which lifts the camera about
  // 0.56 of the distance.
  const float f[3] = {-sinf(psi) * cosf(theta), cosf(psi) * cosf(theta), sinf(theta)};
  const float r[3] = {cosf(psi), sinf(psi), 0.0f};

  // A vehicle pulls back up to 35% further, reached at speed 17.5: distance 10 at speed 10 gives
  // 12.
  const float want = s.vehicle ? (1.0f + clampf(s.speed / 50.0f, 0.0f, 0.35f)) * distance_car : distance_foot;
  want_distance += (want - want_distance) * ease(4.0f, dt);
  // The shoulder offset eases to 0 in vehicles, so the view centres on them.
  side += ((s.vehicle ? 0.0f : shoulder) - side) * ease(6.0f, dt);
  const float d = want_distance * zoom;

  const float o[3] = {pivot[0] + side * r[0], pivot[1] + side * r[1], pivot[2] + side * r[2]};
  collide(o, f, d, dt);
  float p[3] = {o[0] - distance * f[0], o[1] - distance * f[1], o[2] - distance * f[2]};
  keep_above_ground(p);
  enh_api->free_cam(1, p, view_yaw, pitch);
  // The override gets the mouse yaw, not the look-back view_yaw.
  enh_api->camera_yaw_override(1, yaw);

  // Widens by 0.25 degrees per unit of speed, up to 10 degrees at speed 40.
  const float fov_target = s.vehicle ? clampf(s.speed * 0.25f, 0.0f, 10.0f) : 0.0f;
  speed_fov += (fov_target - speed_fov) * ease(3.0f, dt);
  enh_api->camera_fov(fov + speed_fov);

  if (view_distance != applied_render_distance && ENH_HAS(set_render_distance)) {
    // The game's own distance is the floor; a smaller setting never shortens it.
    enh_api->set_render_distance(view_distance > game_render_distance ? view_distance : game_render_distance);
    applied_render_distance = view_distance;
  }
}

}  // namespace

const enh_feature third_person = {"THIRD-PERSON CAMERA", setup, frame, nullptr, key, release};

// Read by the character drawing, which draws its models only while this is nonzero.
int enh_third_person_active() { return active; }
