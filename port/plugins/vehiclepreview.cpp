/*
 * Draws a vehicle model, lit and in perspective, into a rectangle of a plug-in's 2D UI.
 * VehiclePreview_Draw checks the model and the rectangle, takes or makes the model's cached
 * preview vehicle, and frames the camera from the mesh bounds. It then sets viewport, scissor,
 * camera and light, renders, and puts back the GL state it saved. The preview vehicles sit in one
 * map keyed by model, shared by every draw until VehiclePreview_FreeAll empties it.
 */
#include "plugins/vehiclepreview.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include "engine/model.h"
#include "game/game.h"
#include "vehicles/vehicle.h"
#include "world/worldrenderer.h"

namespace {

// With the near half height below, these give a 15 degree vertical half angle. The eye stands r /
// sin 15 × 0.95 from the target, 28 degrees above it, so a sphere of radius r slightly overfills
// the height.
constexpr float kSin15 = 0.25881904f;
constexpr float kCos28 = 0.88294756f;
constexpr float kSin28 = 0.4694716f;
constexpr float kDistanceFactor = 0.95f;
constexpr float kFallbackRadius = 3.0f;
constexpr float kNearHalfHeight = 0.02679492f;  // tan 15 degrees at the near plane
constexpr float kNear = 0.1f;
constexpr float kMinSide = 2.0f;
constexpr int kPaletteColours = 25;
constexpr int kNoPaletteColour = 26;

std::map<int, std::unique_ptr<Vehicle>> g_previews;

Vehicle& previewVehicle(int model, const VehicleInfo& info) {
  // operator[] inserts an empty slot for a new model, so only the first preview of a model creates
  // its vehicle, with the paint it then keeps.
  std::unique_ptr<Vehicle>& slot = g_previews[model];
  if (!slot) {
    slot = std::make_unique<Vehicle>();
    const int origin[3] = {0, 0, 0};
    slot->init(info, model, origin, 0, VehiclePreview_Colour(model, info.palette));
  }
  return *slot;
}

void setLight() {
  const GLfloat direction[4] = {0.4f, -0.5f, 0.8f, 0.0f};
  const GLfloat diffuse[4] = {0.75f, 0.75f, 0.72f, 1.0f};
  const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat scene[4] = {0.55f, 0.55f, 0.58f, 1.0f};
  for (GLenum light = GL_LIGHT1; light <= GL_LIGHT7; ++light) glDisable(light);
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_POSITION, direction);  // taken through the view matrix: world space
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, scene);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
}

void setCamera(const PreviewFraming& f, const UiRect& rect) {
  const float aspect = rect.w / rect.h;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-aspect * kNearHalfHeight, aspect * kNearHalfHeight, -kNearHalfHeight, kNearHalfHeight, kNear,
            4.0f * f.r + f.d);
  WorldCamera camera;
  std::copy(f.eye, f.eye + 3, camera.position);
  camera.lookAt(f.target);
  float view[16];
  camera.viewMatrix(view);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view);
}

}  // namespace

void UiRect_Scissor(const UiRect& rect, int screenH) {
  glScissor(static_cast<int>(rect.x), screenH - static_cast<int>(rect.y + rect.h), static_cast<int>(rect.w),
            static_cast<int>(rect.h));
}

// Example: bounds {-1, -2, 0, 1, 2, 1.5} give target (0, 0, 0.75) and r 2, so d is about 7.34; at
// yaw 0 the eye is near (0, 6.48, 4.20).
PreviewFraming VehiclePreview_Framing(const float bounds[6], float yawDeg) {
  PreviewFraming f{};
  float half[3];
  for (int i = 0; i < 3; ++i) {
    f.target[i] = (bounds[i] + bounds[i + 3]) * 0.5f;
    half[i] = (bounds[i + 3] - bounds[i]) * 0.5f;
  }
  f.r = std::max({std::max(half[0], 0.0f), half[1], half[2]});
  if (!(f.r > 0.0f)) f.r = kFallbackRadius;
  f.d = f.r / kSin15 * kDistanceFactor;
  const float psi = yawDeg * std::numbers::pi_v<float> / 180.0f;
  f.eye[0] = f.target[0] + std::sin(psi) * kCos28 * f.d;
  f.eye[1] = f.target[1] + std::cos(psi) * kCos28 * f.d;
  f.eye[2] = f.target[2] + kSin28 * f.d;
  return f;
}

int VehiclePreview_Colour(int model, uint32_t palette) {
  int allowed[kPaletteColours];
  int count = 0;
  for (int i = 0; i < kPaletteColours; ++i) {
    if (palette & (1u << i)) allowed[count++] = i;
  }
  if (count == 0) return kNoPaletteColour;
  // Example: palette bits 0, 3 and 5 allow {0, 3, 5}; model 4 gives 28 mod 3 = 1, so paint 3. The
  // 64-bit product keeps large model numbers from overflowing.
  return allowed[(static_cast<int64_t>(model) * 7) % count];
}

bool VehiclePreview_Visible(const UiRect& rect, const UiRect* clip, UiRect* out) {
  float left = rect.x, top = rect.y, right = rect.x + rect.w, bottom = rect.y + rect.h;
  if (clip) {
    left = std::max(left, clip->x);
    top = std::max(top, clip->y);
    right = std::min(right, clip->x + clip->w);
    bottom = std::min(bottom, clip->y + clip->h);
  }
  if (right <= left || bottom <= top) return false;
  *out = {left, top, right - left, bottom - top};
  return true;
}

void VehiclePreview_Draw(int model, const UiRect& rect, float yawDeg, const UiRect* clip, int screenH) {
  Game& game = TheGame();
  if (model < 0 || model >= static_cast<int>(game.vehicleInfos.size())) return;
  if (!(rect.w >= kMinSide) || !(rect.h >= kMinSide)) return;
  const Model* mesh = game.carModel(model);
  if (!mesh) return;
  UiRect visible;
  if (!VehiclePreview_Visible(rect, clip, &visible)) return;  // nothing touched, nothing to restore
  Vehicle& vehicle = previewVehicle(model, game.vehicleInfos[static_cast<size_t>(model)]);
  const PreviewFraming framing = VehiclePreview_Framing(mesh->bounds, yawDeg);

  // Everything this draw changes comes back as it was, the plug-in's 2D
  // pass (clip, blending, matrices, bound texture) included.
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_DEPTH_BUFFER_BIT |
               GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_POLYGON_BIT | GL_TRANSFORM_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  // The viewport spans the whole rectangle while the scissor covers only its visible part, so a
  // clipped preview is cut off rather than squeezed.
  glViewport(static_cast<int>(rect.x), screenH - static_cast<int>(rect.y + rect.h), static_cast<int>(rect.w),
             static_cast<int>(rect.h));
  glEnable(GL_SCISSOR_TEST);
  UiRect_Scissor(visible, screenH);
  // glClear honours both the depth mask and the scissor box. Depth writes are switched on so the
  // clear happens, and only the visible part's depth is reset.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  // The camera is loaded before setLight because the light's position is taken through the
  // modelview matrix current at that moment, not the one the 2D pass left.
  setCamera(framing, rect);
  setLight();
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  vehicle.render(mesh);

  // Matrices are not on the attribute stack, so they are popped on their own before glPopAttrib
  // restores the rest.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

void VehiclePreview_FreeAll() { g_previews.clear(); }

int VehiclePreview_Count() { return static_cast<int>(g_previews.size()); }
