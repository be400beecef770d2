// Enhancements: PC extras for the game (camera, lighting, aiming, loose props).
// The mod menu loads this library and calls its two exports; everything the
// mod does goes through the table it is handed.
struct ZoqMod;
struct ZoqApi;

extern "C" {

__attribute__((visibility("default"))) int zoq_mod_init(ZoqMod* mod, const ZoqApi* api) {
  (void)mod;
  (void)api;
  return 0;
}

__attribute__((visibility("default"))) void zoq_mod_shutdown(void) {}

}  // extern "C"
