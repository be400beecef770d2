#include "plugins/sharedobject_symbol.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

namespace sharedobject {

// SDL_LoadObject's handle is the dlopen handle: the found address counts
// when the loader places it in the handle's own link map.
void* ownFunction(void* handle, const char* name) {
  void* fn = SDL_LoadFunction(handle, name);
  if (!fn) return nullptr;
  link_map* object = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &object) != 0 || !object) return nullptr;
  Dl_info info{};
  link_map* holder = nullptr;
  if (!dladdr1(fn, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP)) return nullptr;
  return holder == object ? fn : nullptr;
}

}  // namespace sharedobject
