// Enhancements: PC extras (a third-person camera, handheld-style lighting,
// mouse aiming and loose props). The mod menu loads this library and calls
// its two exports; everything the mod does goes through the table it is
// handed.
#include "zoq_api.h"

namespace {

const ZoqApi* g_api;

// The oldest table the mod works with: its menu needs labels and its
// features their saved settings.
bool table_usable(const ZoqApi* api) {
  return api && api->version >= 4 && api->size >= 760 && ZOQ_API_OFFERS(api, menu_label) &&
         ZOQ_API_OFFERS(api, get_setting);
}

}  // namespace

ZOQ_MOD_EXPORT int zoq_mod_init(ZoqMod* mod, const ZoqApi* api) {
  if (!table_usable(api)) {
    if (ZOQ_API_OFFERS(api, log)) api->log(mod, "needs a newer game (mod API version 5)");
    return 1;
  }
  g_api = api;
  return 0;
}

ZOQ_MOD_EXPORT void zoq_mod_shutdown(void) { g_api = nullptr; }
