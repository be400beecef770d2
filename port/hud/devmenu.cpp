#include "hud/devmenu.h"

#include <SDL_scancode.h>

#include "engine/os_sdl.h"

bool DevMenu::key(Game&, int scancode) {
  if (!open) return false;
  if (scancode == SDL_SCANCODE_ESCAPE || scancode == SDL_SCANCODE_BACKSPACE || scancode == SDL_SCANCODE_F3) {
    toggle();
  }
  return true;
}

void DevMenu::toggle() {
  open = !open;
  Host_PopText();  // neither the F3 press nor earlier typing reaches the menu's fields
}

void DevMenu::render(Game&, int, int) {}
