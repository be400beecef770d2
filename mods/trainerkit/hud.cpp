// Trainer Kit's HUD pass: the render distance push, the free camera with
// its help panel, and the spawn panel while it is open.
#include <math.h>
#include <stdio.h>

#include "trainerkit.h"
#include "zoq_ui.h"

namespace {

// Runs once per HUD pass from tk_hud: it takes the frame time, turns the preview spin, snapshots
// the mouse into the shared TkUi, pushes a changed render distance, then moves and aims the free
// camera before the spawn panel draws. All state lives in the single HudState hs, and
// tk_reset_hud_state replaces it and resets the spawner. Flight runs before tk_update_game_input
// and the look step after it, so the panel and the game's menu decide mouse capture in the same
// pass. The first pass after the camera turns on copies the game's camera into cam_eye, yaw and
// pitch, and turning it off gives the camera and the mouse back once.
enum Scancode {
  kA = 4, kD = 7, kE = 8, kQ = 20, kS = 22, kW = 26, kSpace = 44, kLeftCtrl = 224, kLeftShift = 225,
};

const uint32_t kWhite = 0xF8F8F8FFu, kGrey = 0x808080FFu, kPanel = 0x010101F2u, kOutline = 0x121212FFu;
const double kPi = 3.14159265358979323846;

struct HudState {
  float spin = 0;
  double last_time = 0;
  TkUi ui{};
  int cam_was_on = 0;
  float cam_eye[3] = {0, 0, 0};
  float cam_yaw = 0, cam_pitch = 0;
  // Flight speed in units per second; the wheel keeps it between 2 and 400.
  float cam_speed = 30;
};

HudState hs;

// Seconds since the previous pass; a step back or a long stall counts as
// 0.1 s, so nothing jumps.
float frame_time() {
  const double now = tk.api->time_seconds();
  double dt = now - hs.last_time;
  hs.last_time = now;
  // A NaN difference fails both comparisons and so also becomes 0.1.
  if (!(dt >= 0 && dt <= 0.1)) dt = 0.1;
  return (float)dt;
}

void snapshot_input() {
  const ZoqApi* a = tk.api;
  TkUi& ui = hs.ui;
  a->get_mouse(&ui.mouse_x, &ui.mouse_y);
  ui.clicked = a->mouse_clicked(0);
  ui.down = a->mouse_down(0);
  ui.wheel = a->mouse_wheel();
  // Cleared every pass so the first user of this frame's wheel, the list scroll, can claim it.
  ui.wheel_used = 0;
  if (!ui.down) ui.dragging = 0;
}

// The slider shows the distance the game accepted.
void push_render_distance() {
  if (tk.render_distance == tk.applied_render_distance) return;
  tk.api->set_render_distance(tk.render_distance);
  // The value read back replaces both copies, so a distance the game clamped ends the push instead
  // of being retried every pass.
  tk.render_distance = tk.applied_render_distance = tk.api->get_render_distance();
}

int held(int scancode) { return tk.api->key_down(scancode) ? 1 : 0; }

// WASD flight along the view; yaw 0 looks along +y and the camera stays at
// height 1 or above.
void fly(float dt) {
  const int f = held(kW) - held(kS), r = held(kD) - held(kA);
  const int u = held(kSpace) + held(kE) - held(kLeftCtrl) - held(kQ);
  float s = hs.cam_speed * dt;
  if (held(kLeftShift)) s *= 4;
  const double yaw = hs.cam_yaw * kPi / 180, pitch = hs.cam_pitch * kPi / 180;
  // Forward follows the view and is shortened by cos(pitch) on the ground, while strafe stays
  // level: yaw 0, pitch 0, W held, speed 30 and dt 0.1 give s = 3, so x gains 0 and y gains 3.
  hs.cam_eye[0] += (float)(s * (r * cos(yaw) - f * sin(yaw) * cos(pitch)));
  hs.cam_eye[1] += (float)(s * (r * sin(yaw) + f * cos(yaw) * cos(pitch)));
  // Up and down keys add straight up on top of the pitched forward part, and the result is held at
  // 1 or above.
  const float z = (float)(hs.cam_eye[2] + s * (f * sin(pitch) + u));
  hs.cam_eye[2] = z > 1 ? z : 1;
}

void mouse_look() {
  float dx = 0, dy = 0;
  tk.api->mouse_delta(&dx, &dy);
  hs.cam_yaw -= 0.15f * dx;
  const float pitch = hs.cam_pitch - 0.15f * dy;
  // 0.15 degrees per unit of mouse movement, with pitch kept within -89 to 89.
  hs.cam_pitch = pitch < -89 ? -89 : pitch > 89 ? 89 : pitch;
  const float wheel = tk.api->mouse_wheel();
  // One step of the wheel scales the speed by 1.25 or 0.8, so from 30 one step up gives 37.5.
  if (wheel > 0) hs.cam_speed = fminf(hs.cam_speed * 1.25f, 400);
  if (wheel < 0) hs.cam_speed = fmaxf(hs.cam_speed * 0.8f, 2);
}

double line_step() {
  // Matches the spacing zoq_ui_type_wrap uses, so the panel height fits the wrapped lines.
  if (TK_OFFERS(ui_text)) return 19.5;
  const double lh = tk.api->line_height(1);
  return lh > 19.5 ? lh : 19.5;
}

double wrapped_height(const char* text, float width, double step) {
  const int lines = zoq_ui_wrap_lines(tk.api, text, width);
  // A negative count, from a table that is refused, gives height 0.
  return lines > 0 ? lines * step : 0;
}

const char kKeyLine[] = "Mouse: look      WASD: fly      Space / Ctrl: up and down      Shift: faster      F8: back";

void draw_help_panel() {
  const ZoqApi* a = tk.api;
  char speeds[128];
  snprintf(speeds, sizeof speeds, "Wheel: speed %.0f      Page Up / Page Down: render distance %.0f",
           (double)hs.cam_speed, (double)tk.render_distance);
  const float w = (float)a->screen_width() - 24, text_w = w - 40;
  const double step = line_step();
  const double keys_h = wrapped_height(kKeyLine, text_w, step), speeds_h = wrapped_height(speeds, text_w, step);
  // 40 px for the title, the wrapped lines, and 16 px below them; the panel sits 42 px above the
  // bottom of the screen.
  const float h = (float)(40 + keys_h + speeds_h + 16);
  const float x = 12, y = (float)a->screen_height() - 42 - h;
  zoq_ui_shadow(a, x, y, w, h);
  zoq_ui_round_rect(a, x, y, w, h, 16, kPanel);
  zoq_ui_round_frame(a, x, y, w, h, 16, 1, kOutline);
  zoq_ui_draw_fitted(a, x + 21, y + 16, 12, 0.25f, 2, kWhite, "Free camera", text_w);
  zoq_ui_type_wrap(a, x + 21, y + 40, kWhite, kKeyLine, text_w, 1);
  zoq_ui_type_wrap(a, x + 21, (float)(y + 40 + keys_h), kGrey, speeds, text_w, 1);
}

void free_camera(float dt) {
  const ZoqApi* a = tk.api;
  if (!tk.cam_on) {
    // cam_was_on makes the switch-off run once: the game camera and the mouse are given back.
    if (hs.cam_was_on) {
      a->free_cam(0, nullptr, 0, 0);
      a->set_captured(0);
    }
    hs.cam_was_on = 0;
    return;
  }
  // While the spawn search takes typing, WASD edit the filter instead of flying.
  if (!(tk_spawner_open() && tk_search_focused())) fly(dt);
  // The flight starts where the game's camera is.
  if (!hs.cam_was_on) a->get_camera(hs.cam_eye, &hs.cam_yaw, &hs.cam_pitch);
  hs.cam_was_on = 1;
}

void free_camera_look() {
  const ZoqApi* a = tk.api;
  if (!tk.cam_on) return;
  const bool menu = a->menu_is_open() != 0;
  if (tk_spawner_open() || menu) {
    a->set_captured(0);
  } else {
    a->set_captured(1);
    mouse_look();
  }
  // Handed over every pass, even while the mouse is free, so the view stays where it is.
  a->free_cam(1, hs.cam_eye, hs.cam_yaw, hs.cam_pitch);
  if (!tk_spawner_open() && !menu) draw_help_panel();
}

}  // namespace

void tk_reset_hud_state() {
  // Every field returns to its default, so the next pass starts with the camera off and last_time
  // 0.
  hs = HudState{};
  tk_reset_spawner();
}

void tk_hud(void*) {
  if (!tk.api) return;
  const float dt = frame_time();
  hs.spin = fmodf(hs.spin + 90 * dt, 360);
  snapshot_input();
  push_render_distance();
  free_camera(dt);
  // Sits between flight and look so that game input follows any change to the panel or the camera
  // made this pass.
  tk_update_game_input();
  free_camera_look();
  if (tk_spawner_open()) tk_draw_spawner(hs.ui, hs.spin);
}
