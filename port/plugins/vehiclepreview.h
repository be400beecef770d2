// Live 3D previews of vehicle models that plug-ins draw into their 2D UI:
// one preview vehicle per model, made on its first preview and kept until
// the plug-ins shut down. Main thread, inside the render pass.
#pragma once

#include <cstdint>

// A rectangle in drawable pixels, origin at the top left.
struct UiRect {
  float x = 0, y = 0, w = 0, h = 0;
};

// Scissor box of a rectangle on a screen of screenH pixels (GL's box has its
// origin at the bottom left; coordinates truncated toward zero).
void UiRect_Scissor(const UiRect& rect, int screenH);

// Where the preview's camera stands: it looks at `target` from `eye` (z up);
// r is the model's largest half extent, d the eye's distance.
struct PreviewFraming {
  float eye[3];
  float target[3];
  float r;
  float d;
};

// The framing of a model with bounds {min x, y, z, max x, y, z} seen from
// yawDeg degrees around it.
PreviewFraming VehiclePreview_Framing(const float bounds[6], float yawDeg);
// The fixed paint of a model's preview: among the paints 0..24 allowed by
// the palette, element (model * 7) mod their count; 26 when none is.
int VehiclePreview_Colour(int model, uint32_t palette);
// The part of `rect` that lies inside `clip` (no clip: all of it); false
// when nothing does.
bool VehiclePreview_Visible(const UiRect& rect, const UiRect* clip, UiRect* out);

// Draws the model into the rectangle on a screen of screenH pixels, clipped
// to `clip` when one is given. Nothing for a bad model, a model that does not
// load or a rectangle under 2 x 2 pixels. Leaves the GL state as it was.
void VehiclePreview_Draw(int model, const UiRect& rect, float yawDeg, const UiRect* clip, int screenH);
// Frees every preview vehicle.
void VehiclePreview_FreeAll();
// How many preview vehicles exist.
int VehiclePreview_Count();
