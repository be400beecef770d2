// Saved settings: each registered key is bound to a mod variable; its value
// is read once from the setting store and written back whenever it changes.
#include <math.h>

#include "enhancements.h"

namespace {

struct Saved {
  const char* key;
  int* int_value;
  float* float_value;
  float written;  // the value last read from or written to the store
};

constexpr int kMaxSaved = 64;
Saved saved[kMaxSaved];
int saved_count;

// A stored value the variable cannot hold (not finite, or an int out of
// range) is left in the store and the default stays.
float read_setting(const char* key, float current, bool is_int) {
  const float v = enh_api->get_setting(enh_self, key, current);
  if (!isfinite(v)) return current;
  if (is_int && (v <= -2147483648.0f || v >= 2147483648.0f)) return current;
  return v;
}

void register_setting(const char* key, int* int_value, float* float_value) {
  if (saved_count >= kMaxSaved) return;
  const bool is_int = int_value != nullptr;
  const float current = is_int ? (float)*int_value : *float_value;
  const float v = read_setting(key, current, is_int);
  saved[saved_count++] = Saved{key, int_value, float_value, v};
  if (is_int)
    *int_value = (int)v;  // truncated toward zero
  else
    *float_value = v;
}

}  // namespace

void enh_saved_int(const char* key, int* value) { register_setting(key, value, nullptr); }
void enh_saved_float(const char* key, float* value) { register_setting(key, nullptr, value); }

void enh_settings_clear() { saved_count = 0; }

void enh_settings_write_back() {
  if (!ENH_HAS(set_setting)) return;
  for (int i = 0; i < saved_count; ++i) {
    Saved& s = saved[i];
    const float current = s.int_value ? (float)*s.int_value : *s.float_value;
    if (current == s.written) continue;  // a NaN never equals, so it is written
    enh_api->set_setting(enh_self, s.key, current);
    s.written = current;
  }
}
