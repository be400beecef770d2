// The plug-in host: loads mods/*.dll, hands them the host table, runs their
// hooks and queues the game events for them. Main thread only. An exception
// out of a plug-in's code is caught and logged: an init that throws refuses,
// and a plug-in that throws later is stopped as a refusal is (its hooks and
// pause buttons go, what it held of the game is given back) while its
// library stays loaded until its shutdown is called at quit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zoq_host_api.h"

// Loads the plug-ins of the mods folder (the last step of loading); a file
// that is another name for a library already loaded is passed by.
void Plugins_Init(const std::string& modsDir);
// Calls each plug-in's shutdown function and unloads them in reverse order,
// then drops what they left registered and resets what only they change.
void Plugins_Shutdown();
// One line to <mods>/log.txt (created anew at the first line of a run) and
// to standard output as "plugins: <line>".
void Plugins_Log(const std::string& line);
// The text with each control character (below 0x20, and 0x7F) written as
// \xNN, for names from outside in log lines: a plug-in's file name cannot
// break its line or forge another.
std::string Plugins_Escaped(std::string_view text);
// The host table, complete; the same address for the whole run.
const ZoqHostApi* Plugins_HostApi();

// Names a plug-in for the whole process (never reused); 0 names none.
using PluginId = uint32_t;
// The plug-in whose code runs now (its init, one of its hooks or pause
// buttons, its shutdown); 0 while none does. What is registered or set
// through the table is that plug-in's.
PluginId Plugins_Running();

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
// Keeps clicks inside the rectangle (drawable pixels) from the game for the
// next frame; ignored unless w and h are positive.
void Plugins_ClaimMouseRect(float x, float y, float w, float h);

// Frame and tick.
void Plugins_BeginFrame(int width, int height);
void Plugins_DrawHud(int width, int height);
// True when a character hook drew the character.
bool Plugins_RenderCharacter(const ZoqCharacterPose& pose);
// While a character hook runs, the slots that change a list the drawing
// walks or holds on to (adding or removing a ped or a vehicle, switching the
// multiplayer role, loading or freeing a character model) are refused: true
// when the slot named must refuse now. The first refusal of each slot is
// logged ("<slot> refused inside a character hook").
bool Plugins_RefuseInCharacterHook(const char* slot);
// Whether the slot named, which adds to a list that plug-ins or peers grow,
// must refuse because the list holds `count` entries and may hold `cap`.
// The first refusal of each slot is logged ("<slot> refused at its limit of
// <cap>").
bool Plugins_RefuseAtLimit(const char* slot, size_t count, size_t cap);
// Queues a game event for the end of the tick; nothing while no event hook
// is registered.
void Plugins_EmitEvent(uint32_t type, uint32_t a, int b, int c);
// Delivers the queued events, then calls the tick hooks.
void Plugins_Tick();

// The plug-ins' pause-menu buttons in the order added; a button's id is its
// position + 1. The pause screen shows the enabled ones.
struct PluginPauseButton {
  std::string label;  // at most 40 bytes
  void (*fn)(void* user) = nullptr;  // null once its plug-in is stopped
  void* user = nullptr;
  bool enabled = true;
  PluginId plugin = 0;  // the one that added it
};
const std::vector<PluginPauseButton>& Plugins_PauseButtons();
// Runs a button's callback. One that throws stops its plug-in (a button
// added outside any plug-in's code loses only itself): the button is no
// longer shown and does nothing.
void Plugins_PressPauseButton(const PluginPauseButton& button);
