#include "plugins/plugins.h"

#include "engine/os_sdl.h"

// No plug-in is loaded yet: no hook takes anything and the game keeps its
// input.

void Plugins_Init(const std::string&) {}

void Plugins_Shutdown() {}

void Plugins_BeginFrameInput() {}

bool Plugins_Key(int) { return false; }

bool Plugins_GameInput() { return true; }

bool Plugins_MouseOnUi(int) { return false; }

// The host's click query comes with the plug-in host's frame input.
bool Plugins_LeftClicked() { return false; }

void Plugins_RefreshMouseCapture() { Host_SetRelativeMouse(false); }

void Plugins_BeginFrame(int, int) {}

void Plugins_DrawHud(int, int) {}

bool Plugins_RenderCharacter(const ZoqCharacterPose&) { return false; }

void Plugins_EmitEvent(uint32_t, uint32_t, int, int) {}

void Plugins_Tick() {}
