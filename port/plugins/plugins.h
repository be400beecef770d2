// The plug-in host: loads mods/*.dll, runs their hooks and queues the game
// events for them.
#pragma once

#include <cstdint>
#include <string>

#include "zoq_host_api.h"

// Loads the plug-ins of the mods folder (the last step of loading).
void Plugins_Init(const std::string& modsDir);
// Calls each plug-in's shutdown function and unloads them in reverse order.
void Plugins_Shutdown();

// Input.
void Plugins_BeginFrameInput();  // keyboard snapshot for key edges
// Offers a key press to the key hooks in order; true when one took it.
bool Plugins_Key(int scancode);
// False while a plug-in has taken the game's input.
bool Plugins_GameInput();
// Whether the plug-ins' UI holds mouse button 0..2.
bool Plugins_MouseOnUi(int button);
// A left click arrived this frame (taken from the window's clicks by
// Plugins_BeginFrame).
bool Plugins_LeftClicked();
// Relative mouse mode on exactly when a plug-in asked for it, the game has
// its input and is not paused.
void Plugins_RefreshMouseCapture();

// Frame and tick.
void Plugins_BeginFrame(int width, int height);
void Plugins_DrawHud(int width, int height);
// True when a character hook drew the character.
bool Plugins_RenderCharacter(const ZoqCharacterPose& pose);
// Queues a game event for the end of the tick; nothing while no event hook
// is registered.
void Plugins_EmitEvent(uint32_t type, uint32_t a, int b, int c);
// Delivers the queued events, then calls the tick hooks.
void Plugins_Tick();
