// Doubles of the plug-in host.
#include "plugins/plugins.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

// Init, Shutdown and the frame calls only log.
void Plugins_Init(const std::string&) { LogCall("Plugins_Init"); }

void Plugins_Shutdown() { LogCall("Plugins_Shutdown"); }

void Plugins_BeginFrameInput() { LogCall("Plugins_BeginFrameInput"); }

bool Plugins_Key(int scancode) {
  LogCall("Plugins_Key", {scancode});
  return Services().answer("Plugins_Key");
}

bool Plugins_GameInput() {
  LogCall("Plugins_GameInput");
  // The only call here that passes true as a fallback, so game input reaches the game unless a
  // test answers false.
  return Services().answer("Plugins_GameInput", true);
}

bool Plugins_MouseOnUi(int button) {
  LogCall("Plugins_MouseOnUi", {button});
  return Services().answer("Plugins_MouseOnUi");
}

bool Plugins_LeftClicked() {
  LogCall("Plugins_LeftClicked");
  return Services().answer("Plugins_LeftClicked");
}

void Plugins_RefreshMouseCapture() { LogCall("Plugins_RefreshMouseCapture"); }

void Plugins_BeginFrame(int width, int height) { LogCall("Plugins_BeginFrame", {width, height}); }

void Plugins_DrawHud(int width, int height) { LogCall("Plugins_DrawHud", {width, height}); }

bool Plugins_RenderCharacter(const ZoqCharacterPose& pose) {
  // Only the pose's ped id is logged, which is the id Player::renderPose copies in, so a test can
  // match the two entries.
  LogCall("Plugins_RenderCharacter", {pose.ped});
  return Services().answer("Plugins_RenderCharacter");
}

// All four event values are logged in argument order.
void Plugins_EmitEvent(uint32_t type, uint32_t a, int b, int c) { LogCall("Plugins_EmitEvent", {type, a, b, c}); }

void Plugins_Tick() { LogCall("Plugins_Tick"); }
