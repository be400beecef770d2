// Trainer Kit: vehicle and world cheats, a spawn menu and a free camera.
// The mod menu loads this library and calls its two exports; everything the
// mod does goes through the table it is handed.
#include "zoq_api.h"

namespace {

const ZoqApi* g_api;

// The oldest table the kit works with.
bool table_usable(const ZoqApi* api) {
  return api && api->version >= 3 && api->size >= 440 && ZOQ_API_OFFERS(api, get_render_distance);
}

}  // namespace

ZOQ_MOD_EXPORT int zoq_mod_init(ZoqMod* mod, const ZoqApi* api) {
  if (!table_usable(api)) {
    if (ZOQ_API_OFFERS(api, log)) api->log(mod, "needs a newer game");
    return 1;
  }
  g_api = api;
  return 0;
}

ZOQ_MOD_EXPORT void zoq_mod_shutdown(void) { g_api = nullptr; }
