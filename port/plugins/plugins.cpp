#include "plugins/plugins.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <utility>

#include "combat/weaponhud.h"
#include "engine/assets.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "plugins/character.h"
#include "plugins/gameplayapi.h"
#include "plugins/heldvalue.h"
#include "plugins/sharedobject_check.h"
#include "plugins/sharedobject_symbol.h"
#include "plugins/vehiclepreview.h"

namespace {

struct LoadedPlugin {
  std::string name;  // file name, for messages only
  void* handle = nullptr;
  ZoqPluginShutdownFn shutdown = nullptr;
  PluginId id = 0;
};

template <typename Fn>
struct Hook {
  Fn fn;
  void* user;
  PluginId plugin;  // whose code registered it; 0: none's
};

using VoidHook = Hook<void (*)(void*)>;
using KeyHook = Hook<int (*)(int, void*)>;
using CharacterHook = Hook<int (*)(const ZoqCharacterPose*, void*)>;
using EventHook = Hook<void (*)(const ZoqGameEvent*, void*)>;

constexpr size_t kMaxPauseButtons = 8;
constexpr size_t kMaxPauseLabel = 40;
// Hooks per plug-in and kind: a hook that registers itself at every call
// would double its list at every run, and one plug-in must not use up the
// lists of the others.
constexpr size_t kMaxHooks = 128;

std::string g_modsDir;
std::vector<LoadedPlugin> g_plugins;  // a plug-in is in it while its init runs
PluginId g_lastPluginId = 0;
PluginId g_running = 0;
FILE* g_log = nullptr;

std::vector<VoidHook> g_tickHooks;
std::vector<VoidHook> g_hudHooks;
std::vector<KeyHook> g_keyHooks;
std::vector<VoidHook> g_frameHooks;
std::vector<CharacterHook> g_characterHooks;
std::vector<EventHook> g_eventHooks;
std::vector<ZoqGameEvent> g_events;
std::vector<PluginPauseButton> g_pauseButtons;

std::vector<uint8_t> g_curKeys;  // keyboard state of this tick and the previous one
std::vector<uint8_t> g_prevKeys;
bool g_gameInput = true;
bool g_captureRequested = false;
// Who holds these: a stopped plug-in gives them back.
HeldValue<bool> g_gameInputHeld;
HeldValue<bool> g_captureHeld;
int g_w = 1280;
int g_h = 720;

// Rectangles of plug-in UI claimed since the last frame start.
struct Claim {
  UiRect rect;
  PluginId plugin;
};
std::vector<Claim> g_claims;

// Mouse and text input of the frame, taken at its start.
uint32_t g_clicks = 0;  // bit 0 left, 1 middle, 2 right
float g_wheel = 0.0f;   // wheel steps
std::string g_text;
float g_dx = 0.0f, g_dy = 0.0f;
// Whether the press of each button began on plug-in UI, and whose claim it hit.
struct PressOnUi {
  bool onUi = false;
  PluginId plugin = 0;
};
PressOnUi g_pressOnUi[3];

UiRect g_clip;  // inactive while w <= 0

ZoqHostApi g_api{};
std::once_flag g_apiOnce;

// The longest prefix of at most max bytes that ends on a character boundary.
// At most max + 1 bytes are read: the text need not be terminated within its
// buffer when it is longer.
std::string utf8Prefix(const char* text, size_t max) {
  std::string s(text, strnlen(text, max + 1));
  if (s.size() <= max) return s;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

const LoadedPlugin* pluginWithId(PluginId id) {
  const auto it =
      std::find_if(g_plugins.begin(), g_plugins.end(), [id](const LoadedPlugin& p) { return p.id == id; });
  return it == g_plugins.end() ? nullptr : &*it;
}

template <typename List>
size_t hooksOf(const List& list, PluginId plugin) {
  return static_cast<size_t>(
      std::count_if(list.begin(), list.end(), [plugin](const auto& hook) { return hook.plugin == plugin; }));
}

// The hook is the running plug-in's, and so is its cap; its refusal names
// it. Hooks registered while no plug-in's code runs are the game's own:
// they share a cap of their own.
template <typename List, typename Fn>
void addHook(const char* slot, List& list, Fn fn, void* user) {
  if (!fn) return;
  const LoadedPlugin* plugin = pluginWithId(g_running);
  const std::string whose = plugin ? std::string(slot) + " of " + plugin->name : slot;
  if (!Plugins_RefuseAtLimit(whose.c_str(), hooksOf(list, g_running), kMaxHooks))
    list.push_back({fn, user, g_running});
}

// Calls into a plug-in's code, as that plug-in's. An exception that leaves
// it would end the game: it is caught here, and false tells the caller to
// stop the plug-in.
template <typename Call>
bool callPlugin(PluginId plugin, Call call) {
  const PluginId outer = std::exchange(g_running, plugin);
  bool done = true;
  try {
    call();
  } catch (...) {
    done = false;
  }
  g_running = outer;
  return done;
}

void logThrow(const std::string& name, const std::string& where) {
  Plugins_Log(name + " threw an exception in " + where);
}

// The file name of the plug-in whose code holds the function.
template <typename Fn>
std::string pluginOf(Fn fn) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(fn), &info) || !info.dli_fname) return "a plugin";
  return Plugins_Escaped(std::filesystem::path(info.dli_fname).filename().string());
}

void stopPlugin(PluginId plugin);

// A hook that throws stops its plug-in; one registered outside any plug-in's
// code is removed alone. `i` and `count` shrink by what goes before them.
template <typename List>
void dropThrower(List& list, size_t& i, size_t& count, const char* kind) {
  const auto hook = list[i];
  const auto goesBefore = [&](size_t end) -> size_t {
    if (hook.plugin == 0) return i < end ? 1 : 0;
    return hooksOf(std::span(list.data(), std::min(end, list.size())), hook.plugin);
  };
  const size_t before = goesBefore(i);
  count -= goesBefore(count);
  const std::string where = std::string("its ") + kind + " hook";
  if (hook.plugin == 0) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    logThrow(pluginOf(hook.fn), where + " (hook removed)");
  } else {
    logThrow(pluginWithId(hook.plugin)->name, where + " (plug-in stopped)");
    stopPlugin(hook.plugin);
  }
  i -= before;
}

// A run calls the first `count` hooks of the list, those registered when it
// began, until one returns true: one registered during a run is first
// called in the next run. Lists only grow until shutdown empties them, but
// for a hook that throws: what goes with it is erased and `count` shrinks,
// so the hooks still to call keep being the first ones. Each is taken by
// value, as its call may grow the list.
template <typename List, typename Call>
bool runFirstHooksUntil(List& list, size_t& count, const char* kind, Call call) {
  for (size_t i = 0; i < count && i < list.size();) {
    const auto hook = list[i];
    bool taken = false;
    if (!callPlugin(hook.plugin, [&] { taken = call(hook); })) {
      dropThrower(list, i, count, kind);
      continue;
    }
    if (taken) return true;
    ++i;
  }
  return false;
}

template <typename List, typename Call>
bool runHooksUntil(List& list, const char* kind, Call call) {
  size_t count = list.size();
  return runFirstHooksUntil(list, count, kind, call);
}

template <typename List, typename Call>
void runHooks(List& list, const char* kind, Call call) {
  runHooksUntil(list, kind, [&](const auto& hook) {
    call(hook);
    return false;
  });
}

// --- Slots served by the host itself ---------------------------------------

const char* h_mods_dir() { return g_modsDir.c_str(); }

void h_log(const char* text) { Plugins_Log(text ? text : ""); }

void h_on_tick(void (*fn)(void*), void* user) { addHook("on_tick", g_tickHooks, fn, user); }
void h_on_hud(void (*fn)(void*), void* user) { addHook("on_hud", g_hudHooks, fn, user); }
void h_on_key(int (*fn)(int, void*), void* user) { addHook("on_key", g_keyHooks, fn, user); }
void h_on_frame(void (*fn)(void*), void* user) { addHook("on_frame", g_frameHooks, fn, user); }
void h_on_character(int (*fn)(const ZoqCharacterPose*, void*), void* user) {
  addHook("on_character", g_characterHooks, fn, user);
}
void h_on_event(void (*fn)(const ZoqGameEvent*, void*), void* user) { addHook("on_event", g_eventHooks, fn, user); }

// The code running now sets one of the input switches.
void setSwitch(HeldValue<bool>& held, bool& value, bool on) {
  held.set(g_running, value, on);
  value = on;
  Plugins_RefreshMouseCapture();
}

void giveBackSwitch(HeldValue<bool>& held, bool& value, PluginId plugin) {
  if (const std::optional<bool> back = held.giveBack(plugin)) value = *back;
}

void h_game_input(int gameOwnsInput) { setSwitch(g_gameInputHeld, g_gameInput, gameOwnsInput != 0); }
void h_set_captured(int on) { setSwitch(g_captureHeld, g_captureRequested, on != 0); }

int h_sw() { return g_w; }
int h_sh() { return g_h; }

template <typename... Floats>
bool allFinite(Floats... values) {
  return (std::isfinite(values) && ...);
}

void h_text(float x, float y, float size, uint32_t colour, const char* utf8) {
  if (utf8 && allFinite(x, y, size)) Hud_Text(x, y, size, colour, utf8);
}
void h_rect(float x, float y, float w, float h, uint32_t colour) {
  if (allFinite(x, y, w, h)) Hud_Rect(x, y, w, h, colour);
}
float h_text_w(float size, const char* utf8) { return utf8 && allFinite(size) ? Hud_TextWidth(utf8, size) : 0.0f; }
float h_line_h(float size) { return allFinite(size) ? Hud_LineHeight(size) : 0.0f; }
void h_ui_text(float x, float y, float size, float spacing, int flags, uint32_t colour, const char* utf8) {
  if (allFinite(x, y, size, spacing)) Hud_UiText(x, y, size, spacing, flags, colour, utf8);
}
float h_ui_text_w(float size, float spacing, int flags, const char* utf8) {
  return allFinite(size, spacing) ? Hud_UiTextWidth(size, spacing, flags, utf8) : 0.0f;
}

int h_key_down(int scancode) {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  return scancode >= 0 && scancode < count && state[scancode] ? 1 : 0;
}

// Down in this tick's snapshot and not in the previous one's.
int h_key_pressed(int scancode) {
  if (scancode < 0 || static_cast<size_t>(scancode) >= g_curKeys.size() || !g_curKeys[scancode]) return 0;
  return static_cast<size_t>(scancode) >= g_prevKeys.size() || !g_prevKeys[scancode] ? 1 : 0;
}

// Until the frame input is taken for the plug-ins, they see no clicks,
// wheel, motion or text; the mouse position and held buttons are live.
void h_get_mouse(float* x, float* y) {
  int mx = 0, my = 0;
  Host_GetMouse(&mx, &my);
  if (x) *x = static_cast<float>(mx);
  if (y) *y = static_cast<float>(my);
}
int h_mouse_down(int button) { return button >= 0 && button <= 2 && Host_MouseDown(button) ? 1 : 0; }
int h_mouse_clicked(int button) { return button >= 0 && button <= 2 ? (g_clicks >> button) & 1 : 0; }
float h_mouse_wheel() { return TheGame().paused ? 0.0f : g_wheel; }
void h_mouse_delta(float* dx, float* dy) {
  const bool moving = !TheGame().paused && g_gameInput && SDL_GetRelativeMouseMode();
  if (dx) *dx = moving ? g_dx : 0.0f;
  if (dy) *dy = moving ? g_dy : 0.0f;
}
const char* h_text_input() { return g_text.c_str(); }

int h_override(int texture, const char* path) {
  return path && Assets_OverrideTexturePNG(texture, path) ? 1 : 0;
}
void h_restore(int texture) { Assets_RestoreTexture(texture); }
int h_patch(int texture, float x, float y, float w, float h, const char* path) {
  return path && allFinite(x, y, w, h) && Assets_PatchTexturePNG(texture, x, y, w, h, path) ? 1 : 0;
}

bool rectOk(float x, float y, float w, float h) {
  return GameplayApi_CoordinateOk(x) && GameplayApi_CoordinateOk(y) && GameplayApi_CoordinateOk(w) &&
         GameplayApi_CoordinateOk(h);
}

// A clip without width or height is no clip: drawing, the vehicle preview
// included, goes unclipped.
bool clipActive() { return g_clip.w > 0.0f && g_clip.h > 0.0f; }

void applyClip() {
  if (!clipActive()) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  UiRect_Scissor(g_clip, g_h);
}

// A clip that is not finite or lies far off any screen is refused whole.
void h_set_clip(float x, float y, float w, float h) {
  if (!rectOk(x, y, w, h)) return;
  g_clip = {x, y, w, h};
  applyClip();
}

void h_draw_vehicle(int model, float x, float y, float w, float h, float yawDeg) {
  if (!rectOk(x, y, w, h) || !std::isfinite(yawDeg)) return;
  VehiclePreview_Draw(model, {x, y, w, h}, yawDeg, clipActive() ? &g_clip : nullptr, g_h);
}

int h_draw_weapon_icon(int weapon, float x, float y, float w, float h) {
  if (!allFinite(x, y, w, h) || !(w > 0.0f) || !(h > 0.0f)) return 0;
  return WeaponHud_DrawIcon(weapon, x, y, w, h, 1.0f) ? 1 : 0;
}

void h_consume_wheel() {}

int h_add_pause_button(const char* label, void (*fn)(void*), void* user) {
  if (!label || !*label || !fn || g_pauseButtons.size() >= kMaxPauseButtons) return 0;
  g_pauseButtons.push_back({utf8Prefix(label, kMaxPauseLabel), fn, user, true, g_running});
  return static_cast<int>(g_pauseButtons.size());
}

void h_enable_pause_button(int id, int enabled) {
  if (id < 1 || static_cast<size_t>(id) > g_pauseButtons.size()) return;
  g_pauseButtons[static_cast<size_t>(id) - 1].enabled = enabled != 0;
}

bool g_inCharacterHook = false;
// Refusals that a plug-in may repeat for every character of every frame or
// at every tick are logged once: the lines logged already.
std::set<std::string> g_loggedOnce;

void logOnce(const std::string& line) {
  if (g_loggedOnce.insert(line).second) Plugins_Log(line);
}

// Each distinct character load failure is logged once: a plug-in may retry
// a load that fails at every tick. The failures are kept as hashes of their
// text, and only so many: a plug-in that varies its names would grow the set.
constexpr size_t kMaxCharacterFailures = 256;
std::set<size_t> g_characterFailures;

void logCharacterFailure(const std::string& error) {
  const size_t key = std::hash<std::string>{}(error);
  if (g_characterFailures.contains(key)) return;
  if (g_characterFailures.size() >= kMaxCharacterFailures) {
    logOnce("character: more than " + std::to_string(kMaxCharacterFailures) +
            " different load failures; no more are logged");
    return;
  }
  g_characterFailures.insert(key);
  Plugins_Log("character: " + error);
}

// Loading and freeing change the list of models that a character hook may
// be drawing from.
uint32_t h_character_load(const char* model, const char* anim, const char* textureDir) {
  if (Plugins_RefuseInCharacterHook("character_load")) return 0;
  std::string error;
  const uint32_t id = Character_Load(model, anim, textureDir, &error);
  if (id == 0 && !error.empty()) logCharacterFailure(error);
  return id;
}
void h_character_free(uint32_t model) {
  if (!Plugins_RefuseInCharacterHook("character_free")) Character_Free(model);
}
int h_character_draw(uint32_t model, const ZoqCharacterPose* pose, float scale, const char* anim, float phase,
                     int loop) {
  return Character_Draw(model, pose, scale, anim, phase, loop);
}
int h_character_bounds(uint32_t model, const char* anim, float time, ZoqCharacterBounds* out) {
  return Character_Bounds(model, anim, time, out);
}
int h_character_draw_at_time(uint32_t model, const ZoqCharacterPose* pose, float scale, const char* anim,
                             float seconds, int loop, int grounded) {
  return Character_DrawAtTime(model, pose, scale, anim, seconds, loop, grounded);
}
int h_character_draw_attached(uint32_t model, const ZoqCharacterPose* pose, float scale, const char* anim,
                              float phase, int loop, int point) {
  return Character_DrawAttached(model, pose, scale, anim, phase, loop, point);
}

void fillHostSlots(ZoqHostApi& t) {
  t.mods_dir = h_mods_dir;
  t.log = h_log;
  t.text = h_text;
  t.rect = h_rect;
  t.text_width = h_text_w;
  t.line_height = h_line_h;
  t.screen_width = h_sw;
  t.screen_height = h_sh;
  t.override_texture = h_override;
  t.restore_texture = h_restore;
  t.key_down = h_key_down;
  t.key_pressed = h_key_pressed;
  t.on_tick = h_on_tick;
  t.on_hud = h_on_hud;
  t.on_key = h_on_key;
  t.set_game_input = h_game_input;
  t.patch_texture = h_patch;
  t.get_mouse = h_get_mouse;
  t.mouse_down = h_mouse_down;
  t.mouse_clicked = h_mouse_clicked;
  t.mouse_wheel = h_mouse_wheel;
  t.set_captured = h_set_captured;
  t.mouse_delta = h_mouse_delta;
  t.text_input = h_text_input;
  t.draw_vehicle = h_draw_vehicle;
  t.set_clip = h_set_clip;
  t.on_event = h_on_event;
  t.consume_wheel = h_consume_wheel;
  t.on_frame = h_on_frame;
  t.character_load = h_character_load;
  t.character_free = h_character_free;
  t.character_draw = h_character_draw;
  t.on_character = h_on_character;
  t.character_bounds = h_character_bounds;
  t.character_draw_at_time = h_character_draw_at_time;
  t.character_draw_attached = h_character_draw_attached;
  t.draw_weapon_icon = h_draw_weapon_icon;
  t.add_pause_button = h_add_pause_button;
  t.enable_pause_button = h_enable_pause_button;
  t.claim_mouse_rect = Plugins_ClaimMouseRect;
  t.ui_text = h_ui_text;
  t.ui_text_width = h_ui_text_w;
}

// --- Loading ----------------------------------------------------------------

std::string withTrailingSeparator(const std::string& dir) {
  if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir;
  return dir + "/";
}

// Regular files (links followed) directly in the folder whose extension is
// exactly ".dll", in path order. A missing or unreadable folder has none,
// and an empty name is no folder (not the working one).
std::vector<std::filesystem::path> pluginPaths(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<fs::path> paths;
  if (dir.empty()) return paths;
  std::error_code ec;
  fs::directory_iterator it{fs::path(dir), ec};
  if (ec) return paths;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || it->path().extension() != ".dll") continue;
    paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The system loader maps a library once: opened again by another name (a
// symbolic or hard link), it gives back the handle it already gave.
const LoadedPlugin* pluginWithHandle(void* handle) {
  const auto it = std::find_if(g_plugins.begin(), g_plugins.end(),
                               [handle](const LoadedPlugin& p) { return p.handle == handle; });
  return it == g_plugins.end() ? nullptr : &*it;
}

// Loading and unloading run the library's own code (its constructors and
// destructors, and those of the libraries it brings): that code runs as the
// plug-in's, so what it sets through the table is the plug-in's to give back.
void* loadAs(PluginId plugin, const std::filesystem::path& path) {
  void* handle = nullptr;
  callPlugin(plugin, [&] { handle = SDL_LoadObject(path.string().c_str()); });
  return handle;
}

void unloadAs(PluginId plugin, void* handle) {
  callPlugin(plugin, [handle] { SDL_UnloadObject(handle); });
}

// A library that does not stay loaded as a plug-in is unloaded, and then
// gives back all that it set, while loading, in its init or while unloading.
void unloadRefused(PluginId plugin, void* handle) {
  unloadAs(plugin, handle);
  stopPlugin(plugin);
}

void loadPlugin(const std::filesystem::path& path) {
  const std::string name = Plugins_Escaped(path.filename().string());
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  if (const std::string why = sharedobject::problem(absolute.c_str()); !why.empty()) {
    Plugins_Log("could not load " + name + ": " + why);
    return;
  }
  const PluginId id = ++g_lastPluginId;
  void* handle = loadAs(id, absolute);
  if (!handle) {
    Plugins_Log("could not load " + name + ": " + Plugins_Escaped(SDL_GetError()));
    stopPlugin(id);  // what the libraries it brought ran before the failure
    return;
  }
  // Initialising it again would register its hooks twice.
  if (const LoadedPlugin* held = pluginWithHandle(handle)) {
    Plugins_Log(name + " is already loaded as " + held->name);
    unloadRefused(id, handle);
    return;
  }
  // Only the file's own entry points: one that a library it links against
  // exports would be that library's (called uninitialised, or twice when the
  // library is a plug-in too).
  auto init = reinterpret_cast<ZoqPluginInitFn>(sharedobject::ownFunction(handle, "zoq_plugin_init"));
  auto shutdown = reinterpret_cast<ZoqPluginShutdownFn>(sharedobject::ownFunction(handle, "zoq_plugin_shutdown"));
  if (!init) {
    Plugins_Log(name + " is not a plugin (no zoq_plugin_init)");
    unloadRefused(id, handle);
    return;
  }
  g_plugins.push_back({name, handle, shutdown, id});
  int rc = 0;
  // An init that throws refuses.
  const bool threw = !callPlugin(id, [&] { rc = init(Plugins_HostApi()); });
  if (threw || rc != 0) {
    g_plugins.pop_back();
    if (threw)
      logThrow(name, "init (not loaded)");
    else
      Plugins_Log(name + " refused to load (" + std::to_string(rc) + ")");
    unloadRefused(id, handle);
    return;
  }
  Plugins_Log("loaded plugin " + name);
}

template <typename List>
void eraseHooksOf(List& list, PluginId plugin) {
  std::erase_if(list, [plugin](const auto& hook) { return hook.plugin == plugin; });
}

// Everything of the plug-in's goes, as if it had never been loaded: its
// hooks of every kind, its pause buttons (the others keep their ids), its
// claims on the mouse and its blips, and each game value it set through the
// table is given back (to the plug-in still running that set it since, or
// to the game). It stays in the list of loaded plug-ins, so its shutdown is
// still called at quit.
void stopPlugin(PluginId plugin) {
  eraseHooksOf(g_tickHooks, plugin);
  eraseHooksOf(g_hudHooks, plugin);
  eraseHooksOf(g_keyHooks, plugin);
  eraseHooksOf(g_frameHooks, plugin);
  eraseHooksOf(g_characterHooks, plugin);
  eraseHooksOf(g_eventHooks, plugin);
  if (g_eventHooks.empty()) g_events.clear();
  for (PluginPauseButton& b : g_pauseButtons) {
    if (b.plugin == plugin) b.fn = nullptr;
  }
  while (!g_pauseButtons.empty() && !g_pauseButtons.back().fn) g_pauseButtons.pop_back();
  std::erase_if(g_claims, [plugin](const Claim& c) { return c.plugin == plugin; });
  for (PressOnUi& press : g_pressOnUi) {
    if (press.plugin == plugin) press = {};
  }
  giveBackSwitch(g_gameInputHeld, g_gameInput, plugin);
  giveBackSwitch(g_captureHeld, g_captureRequested, plugin);
  Plugins_RefreshMouseCapture();
  GameplayApi_GiveBack(plugin);
}

PressOnUi claimAt(int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const auto it = std::find_if(g_claims.begin(), g_claims.end(), [&](const Claim& c) {
    const UiRect& r = c.rect;
    return r.x <= fx && fx < r.x + r.w && r.y <= fy && fy < r.y + r.h;
  });
  return it == g_claims.end() ? PressOnUi{} : PressOnUi{true, it->plugin};
}

// The clicks, wheel, text and motion since the last frame. A press that
// begins on a rectangle claimed in the previous frame stays the UI's until
// its button is released.
void takeFrameInput() {
  g_clicks = Host_PopClicks();
  int mx = 0, my = 0;
  Host_GetMouse(&mx, &my);
  for (int button = 0; button < 3; ++button) {
    if ((g_clicks >> button) & 1)
      g_pressOnUi[button] = claimAt(mx, my);
    else if (!Host_MouseDown(button))
      g_pressOnUi[button] = {};
  }
  g_claims.clear();  // rectangles are claimed anew by each frame's drawing
  g_wheel = 0.0f;
  while (const int step = Host_PopWheel()) g_wheel += static_cast<float>(step);
  g_text = Host_PopText();
  Host_PopMouseDelta(&g_dx, &g_dy);
}

}  // namespace

PluginId Plugins_Running() { return g_running; }

const ZoqHostApi* Plugins_HostApi() {
  std::call_once(g_apiOnce, [] {
    g_api.version = ZOQ_HOST_API_VERSION;
    g_api.size = ZOQ_HOST_API_SIZE;
    GameplayApi_Fill(&g_api);
    fillHostSlots(g_api);
  });
  return &g_api;
}

std::string Plugins_Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
  }
  return out;
}

void Plugins_Log(const std::string& line) {
  // Without a mods folder the log has no file: an empty name is no folder.
  if (!g_log && !g_modsDir.empty()) g_log = std::fopen((g_modsDir + "log.txt").c_str(), "w");
  if (g_log) {
    std::fprintf(g_log, "%s\n", line.c_str());
    std::fflush(g_log);
  }
  std::printf("plugins: %s\n", line.c_str());
  std::fflush(stdout);
}

void Plugins_Init(const std::string& modsDir) {
  g_modsDir = withTrailingSeparator(modsDir);
  for (const auto& path : pluginPaths(modsDir)) loadPlugin(path);
}

void Plugins_Shutdown() {
  for (auto it = g_plugins.rbegin(); it != g_plugins.rend(); ++it) {
    if (it->shutdown && !callPlugin(it->id, it->shutdown)) {
      logThrow(it->name, "shutdown");
      stopPlugin(it->id);
    }
    unloadAs(it->id, it->handle);
  }
  g_plugins.clear();
  // The models the plug-ins loaded go with them.
  Character_FreeAll();
  g_tickHooks.clear();
  g_hudHooks.clear();
  g_keyHooks.clear();
  g_frameHooks.clear();
  g_characterHooks.clear();
  g_eventHooks.clear();
  g_events.clear();
  g_pauseButtons.clear();
  g_claims.clear();
  g_loggedOnce.clear();
  g_characterFailures.clear();
  VehiclePreview_FreeAll();
  std::fill(std::begin(g_pressOnUi), std::end(g_pressOnUi), PressOnUi{});
  g_clip = {};
  g_gameInput = true;
  g_captureRequested = false;
  g_gameInputHeld.clear();
  g_captureHeld.clear();
  Host_SetRelativeMouse(false);
  GameplayApi_ResetPluginValues();
  if (g_log) {
    std::fclose(g_log);
    g_log = nullptr;
  }
}

// --- Game-side entry points ----------------------------------------------------

void Plugins_BeginFrameInput() {
  g_prevKeys.swap(g_curKeys);
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  g_curKeys.assign(state, state + count);
}

bool Plugins_Key(int scancode) {
  if (g_keyHooks.empty()) return false;
  const bool hadInput = g_gameInput;
  const bool consumed =
      runHooksUntil(g_keyHooks, "key", [&](const KeyHook& hook) { return hook.fn(scancode, hook.user) != 0; });
  // The text typed with the key that opened a plug-in's menu is not its input.
  if (hadInput && !g_gameInput) Host_PopText();
  return consumed;
}

bool Plugins_GameInput() { return g_gameInput; }

bool Plugins_MouseOnUi(int button) { return button >= 0 && button <= 2 && g_pressOnUi[button].onUi; }

bool Plugins_LeftClicked() { return h_mouse_clicked(0) != 0; }

void Plugins_RefreshMouseCapture() {
  Host_SetRelativeMouse(g_captureRequested && g_gameInput && !TheGame().paused);
  if (!SDL_GetRelativeMouseMode()) g_dx = g_dy = 0.0f;
}

void Plugins_ClaimMouseRect(float x, float y, float w, float h) {
  if (allFinite(x, y, w, h) && w > 0.0f && h > 0.0f) g_claims.push_back({{x, y, w, h}, g_running});
}

void Plugins_BeginFrame(int width, int height) {
  Plugins_RefreshMouseCapture();
  g_w = width;
  g_h = height;
  takeFrameInput();
  runHooks(g_frameHooks, "frame", [](const VoidHook& hook) { hook.fn(hook.user); });
}

void Plugins_DrawHud(int width, int height) {
  g_w = width;
  g_h = height;
  runHooks(g_hudHooks, "HUD", [](const VoidHook& hook) { hook.fn(hook.user); });
  // Every HUD pass ends unclipped, whatever the hooks left.
  g_clip = {};
  glDisable(GL_SCISSOR_TEST);
}

bool Plugins_RenderCharacter(const ZoqCharacterPose& pose) {
  if (g_characterHooks.empty()) return false;
  const bool outer = std::exchange(g_inCharacterHook, true);
  const bool drawn =
      runHooksUntil(g_characterHooks, "character",
                    [&](const CharacterHook& hook) { return hook.fn(&pose, hook.user) != 0; });
  g_inCharacterHook = outer;
  return drawn;
}

bool Plugins_RefuseInCharacterHook(const char* slot) {
  if (!g_inCharacterHook) return false;
  logOnce(std::string(slot) + " refused inside a character hook");
  return true;
}

bool Plugins_RefuseAtLimit(const char* slot, size_t count, size_t cap) {
  if (count < cap) return false;
  logOnce(std::string(slot) + " refused at its limit of " + std::to_string(cap));
  return true;
}

void Plugins_EmitEvent(uint32_t type, uint32_t a, int b, int c) {
  if (g_eventHooks.empty()) return;
  g_events.push_back({ZOQ_GAME_EVENT_SIZE, type, a, b, c});
}

void Plugins_Tick() {
  // Events raised while these are delivered wait for the next tick.
  std::vector<ZoqGameEvent> events = std::move(g_events);
  g_events.clear();
  // Every event goes to the hooks there were when the delivery began.
  size_t hooks = g_eventHooks.size();
  for (const ZoqGameEvent& event : events)
    runFirstHooksUntil(g_eventHooks, hooks, "event", [&](const EventHook& hook) {
      hook.fn(&event, hook.user);
      return false;
    });
  // The delivered queue's buffer serves the next tick's events, unless new
  // ones are already waiting in a buffer of their own.
  if (g_events.empty()) {
    events.clear();
    g_events.swap(events);
  }
  runHooks(g_tickHooks, "tick", [](const VoidHook& hook) { hook.fn(hook.user); });
}

const std::vector<PluginPauseButton>& Plugins_PauseButtons() { return g_pauseButtons; }

void Plugins_PressPauseButton(const PluginPauseButton& button) {
  if (!button.fn || callPlugin(button.plugin, [&] { button.fn(button.user); })) return;
  if (const LoadedPlugin* plugin = pluginWithId(button.plugin)) {
    logThrow(plugin->name, "its pause button (plug-in stopped)");
    stopPlugin(button.plugin);
    return;
  }
  logThrow(pluginOf(button.fn), "its pause button (button removed)");
  // The button keeps its place, so that the ids of the others stay theirs.
  for (PluginPauseButton& b : g_pauseButtons) {
    if (b.fn == button.fn && b.user == button.user) b.fn = nullptr;
  }
}
