// Prop physics: switches the game's loose street props on or off, sending
// only changes (and the first frame's value whatever it is).
#include "enhancements.h"

namespace {

int enabled;  // saved
int available, applied;

void setup() {
  available = ENH_HAS(set_prop_physics);
  applied = -1;
  enabled = 1;
  if (!available) {
    enh_label("Needs a newer game");
    return;
  }
  enh_saved_int("prop_physics", &enabled);
  enh_toggle("Props come loose when hit", &enabled);
}

void frame(float) {
  if (!available || enabled == applied) return;
  enh_api->set_prop_physics(enabled);
  applied = enabled;
}

// The next frame after the mod is switched on again sends the setting anew.
void release() {
  if (!available || applied == 0) return;
  enh_api->set_prop_physics(0);
  applied = 0;
}

}  // namespace

const enh_feature prop_physics = {"PROP PHYSICS", setup, frame, nullptr, nullptr, release};
