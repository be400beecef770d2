/*
 * The developer menu panel. Each key press and each rendered frame rebuilds the current page's
 * rows from scratch, as lambdas that read and change live game state; the previous rows are
 * discarded. render lays the rows out, handles pointer, wheel and typed text, and draws them with
 * DevUi and Hud calls. A row has a label, optional value, change and activate callbacks, and a
 * text-field flag. Enter activates (or steps change by +1), Left/Right steps change, Tab cycles
 * pages and Esc or F3 closes.
 */
#include "hud/devmenu.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "hud/devui.h"
#include "plugins/plugins.h"
#include "zoq_host_api.h"

namespace {

struct Place {
  const char* name;
  float x, y;
};

// World x and y for the teleport rows. The height is set to 0, then the player is placed on the
// ground.
constexpr Place kPlaces[] = {
    {"Jetty (Tobren out of the water)", -307.74f, -40.05f},
    {"The car to steal", -281.78f, -64.5f},
    {"Dovrik's restaurant", 325.86f, -57.59f},
    {"Tobren's apartment", 364.08f, 25.02f},
    {"Airport", 1762.45f, -66.53f},
};

constexpr const char* kSequences[] = {
    "CSS_DOV_A01_NewIntro1.seq",  "CSS_DOV_A01_PlaneLand.seq", "CSS_DOV_A01_NewIntro2.seq",
    "CSS_Dov_A01_Splash.seq",     "CSS_DOV_A01_LeaveWater.seq", "CSS_DOV_A01_SCENE_02.seq",
    "CSS_Dov_A01_Safehouse.seq",
};

// Indexed by sinkingStyle & 3. The same number goes to startSinkingCar.
constexpr const char* kSinkingStyles[] = {"0 (rear window, seats)", "1 (rear window, headrests)", "2 (windscreen)",
                                          "3 (small windscreen)"};

// The six speed steps, index 0..5, that the game-speed row moves between.
constexpr float kGameSpeeds[] = {0.1f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f};

// stopMission erases blips with ids below this value and keeps the rest.
constexpr int kFirstBlipOfPlugins = 0x40000000;
constexpr int kMinigameCamDistance = 0xA000;
constexpr float kRowHeight = 36;
constexpr float kTabsY = 76;
constexpr float kRowsY = 120;
constexpr unsigned kBright = 0xF8F8F8FF, kDim = 0x808080FF;

const char* onOff(bool on) { return on ? "on" : "off"; }

// The step a game-speed factor counts as: the one at or above it.
int gameSpeedIndex(float factor) {
  // The 0.01 margin absorbs float error. 1.004 and 1.0 both give index 3 (1.0), 1.2 gives 4 (2.0),
  // and anything above 2.01 gives 5 (4.0).
  const float s = factor - 0.01f;
  for (int i = 0; i < 5; ++i) {
    if (s <= kGameSpeeds[i]) return i;
  }
  return 5;
}

// Half-open: a point on the right or bottom edge is outside.
bool inside(int mx, int my, float x, float y, float w, float h) { return mx >= x && mx < x + w && my >= y && my < y + h; }

const ZoqHostApi& api() { return *Plugins_HostApi(); }

}  // namespace

DevMenu::Layout DevMenu::layout(int width, int height, int rowCount) {
  Layout l;
  // Example: an 800 × 700 window gives width 620 and x = 800 − 620 − 12 = 168. visibleRows is (700
  // − 214) / 36 = 13. Seven rows give height 7 × 36 + 190 = 442. At least 3 rows always count as
  // visible.
  l.width = std::min(620, width - 24);
  l.x = width - l.width - 12;
  l.visibleRows = std::max(3, (height - 24 - 190) / 36);
  l.height = std::min(rowCount, l.visibleRows) * 36 + 190;
  return l;
}

void DevMenu::toggle() {
  open = !open;
  Host_PopText();  // neither the F3 press nor earlier typing reaches the menu's fields
}

void DevMenu::build(Game& game) {
  rows.clear();
  switch (page) {
    case 0: overlayPage(game); break;
    case 1: missionsPage(game); break;
    case 2: cutscenesPage(game); break;
    case 3: minigamesPage(game); break;
    case 4: worldPage(game); break;
    default: playerPage(game); break;
  }
  // Keeps selected on an existing row after a page change shrinks the list. With no rows, it
  // becomes 0.
  selected = std::clamp(selected, 0, std::max(0, static_cast<int>(rows.size()) - 1));
}

bool DevMenu::key(Game& game, int scancode) {
  if (!open) return false;
  // Rebuilt first, so the callbacks run against the current page and game state.
  build(game);
  const bool shift = Host_KeyDown(SDL_SCANCODE_LSHIFT) || Host_KeyDown(SDL_SCANCODE_RSHIFT);
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: activate(selected); break;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_F3: open = false; break;
    case SDL_SCANCODE_TAB:
      // Adding kPageCount keeps Shift+Tab non-negative: page 0 goes to kPageCount − 1.
      page = (page + kPageCount + (shift ? -1 : 1)) % kPageCount;
      selected = 0;
      scroll = 0;
      break;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_LEFT:
      if (selected < static_cast<int>(rows.size())) {
        const Row& row = rows[static_cast<size_t>(selected)];
        // Text fields ignore Left/Right.
        if (!row.textField && row.change) row.change(scancode == SDL_SCANCODE_RIGHT ? 1 : -1);
      }
      break;
    case SDL_SCANCODE_DOWN: move(1); break;
    case SDL_SCANCODE_UP: move(-1); break;
    default: break;
  }
  // Every key counts as handled while the menu is open, including those it ignores.
  return true;
}

void DevMenu::activate(int index) {
  if (index < 0 || index >= static_cast<int>(rows.size())) return;
  const Row& row = rows[static_cast<size_t>(index)];
  if (row.activate) {
    // activate wins. A row with only change takes a +1 step, and a value-only row does nothing.
    row.activate();
  } else if (row.change) {
    row.change(1);
  }
}

void DevMenu::move(int delta) {
  const int count = static_cast<int>(rows.size());
  if (count == 0) return;
  // Wraps both ways: with 5 rows, selected 0 and delta −1 give ((−1 % 5) + 5) % 5 = 4.
  selected = ((selected + delta) % count + count) % count;
}

// ---- The story's services --------------------------------------------------

bool DevMenu::playSequence(Game& game, const std::string& name) {
  // A non-null sequence means it started.
  return game.startSequence(name, false, true) != nullptr;
}

void DevMenu::stopSequence(Game& game) { game.stopSequence(); }

bool DevMenu::startFirstMission(Game& game) {
  stopSequence(game);
  game.mission.reset();
  return game.startMission("dova01");
}

void DevMenu::stopMission(Game& game) {
  // The mission leaves the game first, but is deleted only after the
  // sequence has stopped: the sequence's callbacks may still reach into it.
  std::unique_ptr<Mission> gone = std::move(game.mission);
  stopSequence(game);
  gone.reset();
  game.widescreen.on = false;
  game.cutsceneKept = false;
  game.cutsceneCamera.active = false;
  // Only the plug-ins' blips survive the stop.
  std::erase_if(game.blips, [](const Game::Blip& blip) { return blip.id < kFirstBlipOfPlugins; });
  game.hudText.objective.clearQueue();
}

// ---- Pages -----------------------------------------------------------------

void DevMenu::overlayPage(Game& game) {
  // Left/Right, Enter and a click all flip the same flag.
  rows.push_back({"Debug information", [&game] { return std::string(onOff(game.showDebugOverlay)); },
                  [&game](int) { game.showDebugOverlay = !game.showDebugOverlay; },
                  [&game] { game.showDebugOverlay = !game.showDebugOverlay; }});
  rows.push_back({"Collision and roads in the world", [&game] { return std::string(onOff(game.showCollision)); },
                  [&game](int) { game.showCollision = !game.showCollision; },
                  [&game] { game.showCollision = !game.showCollision; }});
}

void DevMenu::missionsPage(Game& game) {
  // A value-only row: Enter and clicks do nothing.
  rows.push_back({"Running", [&game] { return std::string(game.mission ? "a mission" : "none"); }, {}, {}});
  rows.push_back({"Start: Arrival in Westbay (dova01)", {}, {}, [this, &game] {
                    status = startFirstMission(game) ? "Started dova01." : "dova01 could not start.";
                  }});
  rows.push_back({"Stop the mission", {}, {}, [this, &game] {
                    stopMission(game);
                    status = "Mission stopped.";
                  }});
}

void DevMenu::play(Game& game, const std::string& name) {
  status = playSequence(game, name) ? "Playing " + name : name + " was not found.";
}

void DevMenu::cutscenesPage(Game& game) {
  // The text-field row: typing edits sequenceName, and Enter plays whatever was typed.
  rows.push_back({"Sequence", [this] { return sequenceName; }, {}, [this, &game] { play(game, sequenceName); }, true});
  for (const char* file : kSequences) {
    // file points into the constant table, so capturing the pointer by value stays valid after
    // rows are rebuilt.
    rows.push_back({std::string("Play ") + file, {}, {}, [this, &game, file] {
                      sequenceName = file;
                      play(game, sequenceName);
                    }});
  }
  rows.push_back({"Stop the cutscene", {}, {}, [this, &game] {
                    stopSequence(game);
                    status = "Stopped.";
                  }});
}

void DevMenu::minigamesPage(Game& game) {
  // Adding 4 keeps a −1 step non-negative, so style 0 goes back to 3.
  rows.push_back({"Sinking car: vehicle style", [this] { return std::string(kSinkingStyles[sinkingStyle & 3]); },
                  [this](int step) { sinkingStyle = (sinkingStyle + step + 4) % 4; }, {}});
  rows.push_back({"Start the sinking car", {}, {}, [this, &game] {
                    // The menu closes first, so render draws nothing and key lets every key
                    // through while the minigame runs.
                    open = false;
                    const bool started =
                        game.startSinkingCar(sinkingStyle, [&game](bool) { game.fade.in(15, nullptr); });
                    status = started ? "Sinking car started." : "The sinking car could not load.";
                  }});
  rows.push_back({"Start hotwiring (easy)", {}, {}, [this, &game] {
                    open = false;
                    game.hotWiring.sound = Game::minigameSound();
                    game.hotWiring.timeOut = nullptr;
                    const bool started =
                        game.hotWiring.start(game.dataDir, 1, timerBar, [this, &game](bool success, bool gaveUp) {
                          status = success ? "Hotwired." : gaveUp ? "Hotwiring given up." : "Hotwiring failed.";
                          game.restoreCam();
                        });
                    if (started) {
                      game.startMinigameCam(kMinigameCamDistance);
                      status = "Hotwiring started.";
                    } else {
                      status = "Hotwiring could not load.";
                    }
                  }});
  rows.push_back({"Hotwiring: timer bar", [this] { return std::string(onOff(timerBar)); },
                  [this](int) { timerBar = !timerBar; }, {}});
  rows.push_back({"Stop the minigame", {}, {}, [this, &game] {
                    // Stops both minigames, whichever is running, then brings the camera and
                    // screen back.
                    game.sinkingCar.stop();
                    game.hotWiring.stop();
                    game.restoreCam();
                    game.fade.in(1, nullptr);
                    status = "Stopped.";
                  }});
}

void DevMenu::worldPage(Game& game) {
  rows.push_back({"Time of day",
                  [] {
                    const float h = api().get_time();
                    const int hours = static_cast<int>(h);
                    // The hour is a float: 13.5 shows as "13:30".
                    const int minutes = static_cast<int>((h - static_cast<float>(hours)) * 60);
                    char text[16];
                    std::snprintf(text, sizeof text, "%02d:%02d", hours, minutes);
                    return std::string(text);
                  },
                  [](int step) {
                    // Adding 24 before fmod wraps both ways: 23.5 + 1 becomes 0.5, and 0.2 − 1
                    // becomes 23.2. The next line only catches a time far below zero.
                    float hour = std::fmod(static_cast<float>(step) + api().get_time() + 24.0f, 24.0f);
                    if (hour < 0) hour += 24.0f;
                    api().set_time(hour);
                  },
                  {}});
  // Shared by Left/Right and Enter: both flip the clock.
  const auto flipClock = [] { api().set_clock(!api().get_clock()); };
  rows.push_back({"Clock running", [] { return std::string(onOff(api().get_clock() != 0)); },
                  [flipClock](int) { flipClock(); }, flipClock});
  rows.push_back({"Weather", [] { return std::to_string(api().get_weather()); },
                  [](int step) { api().set_weather((step + api().get_weather() + 8) % 8); }, {}});
  rows.push_back({"Game speed",
                  [&game] {
                    char text[32];
                    std::snprintf(text, sizeof text, "x%.2f", game.gameSpeed);
                    return std::string(text);
                  },
                  // Through the table, as the game's own change: a plug-in
                  // stopped later no longer gives its speed back over it.
                  [&game](int step) {
                    // Example: speed 1.0 is index 3, so +1 sets 2.0. At 4.0 a further +1 stays at
                    // 4.0.
                    api().set_game_speed(kGameSpeeds[std::clamp(gameSpeedIndex(game.gameSpeed) + step, 0, 5)]);
                  },
                  {}});
}

void DevMenu::teleport(Game& game, const char* name, float x, float y) {
  // A playerVehicle of 0 or more means the player is in a vehicle, and the move is refused.
  if (game.playerVehicle >= 0) {
    status = "Get out of the car first.";
    return;
  }
  const float to[3] = {x, y, 0};
  api().set_pos(to);
  game.player.placeOnGround(&game.collision);
  // Every block around the new place is built before the next frame (a
  // world that is not loaded answers true at once).
  game.world.streamAll(x, y, 64);
  status = std::string("Moved to ") + name + ".";
}

void DevMenu::playerPage(Game& game) {
  rows.push_back({"Wanted level",
                  [&game] { return std::to_string(game.wanted.inGrace() ? 0 : game.wanted.level); },
                  [&game](int step) {
                    // A wanted level in grace shows and counts as 0. The new level is clamped to
                    // 0..6.
                    const int base = game.wanted.inGrace() ? 0 : game.wanted.level;
                    game.wanted.setLevel(std::clamp(base + step, 0, 6), false, true);
                  },
                  {}});
  rows.push_back({"Full health and armour", {}, {}, [this, &game] {
                    game.player.health = 127;
                    game.player.setArmour(127);
                    status = "Healed.";
                  }});
  for (const Place& place : kPlaces) {
    rows.push_back({std::string("Go to ") + place.name, {}, {},
                    [this, &game, &place] { teleport(game, place.name, place.x, place.y); }});
  }
}

// ---- The panel -------------------------------------------------------------

void DevMenu::typeInto(const char* typed) {
  // A null string adds nothing. Byte 8 (backspace) deletes the last character, other control bytes
  // are dropped, and the name stops growing at kMaxSequenceName.
  for (const char* p = typed; p && *p; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (byte == 8) {
      if (!sequenceName.empty()) sequenceName.pop_back();
    } else if (byte >= 32 && sequenceName.size() < kMaxSequenceName) {
      sequenceName.push_back(static_cast<char>(byte));
    }
  }
}

void DevMenu::drawRow(Game& game, int i, float px, float pw, float ry, int mx, int my, bool moved, bool clicked) {
  // The row is inset 12 px on each side. middle splits a click into a left step and a right step.
  const float rx = px + 12, rw = pw - 24, middle = px + pw / 2;
  const bool hovered = inside(mx, my, rx, ry, rw, kRowHeight);
  // The pointer takes the selection only when it moves, so the keys keep
  // control while it rests.
  if (hovered && moved) selected = i;
  const Row& row = rows[static_cast<size_t>(i)];
  const bool isSelected = selected == i;
  if (isSelected) {
    DevUi::roundRect(rx, ry + 2, rw, 32, 16, DevUi::alpha(kBright, 0.1f));
    DevUi::frame(rx, ry + 2, rw, 32, 16, 1, kBright);
  }
  const float ty = ry + 9;
  if (row.textField) {
    // The field takes 55% of the row's width at its right end; the label is fitted into the room
    // left of it.
    const float fw = 0.55f * rw, fx = rx + rw - 12 - fw;
    DevUi::textFit(rx + 12, ty, 12, 0, 0, kDim, row.label.c_str(), fx - rx - 24);
    DevUi::field(fx, ry + 4, fw, 28, hovered, isSelected);
    DevUi::textFit(fx + 12, ry + 9, 12, 0, 0, kBright, sequenceName.c_str(), fw - 24);
    // The caret blinks: visible while tickCount / 15 is even, so 15 ticks on and 15 off.
    if (isSelected && (game.tickCount / 15) % 2 == 0) {
      // The caret never goes past the field's inner width, even when the name is clipped.
      const float caret = std::min(fw - 24, DevUi::textWidth(12, 0, 0, sequenceName.c_str()));
      Hud_Rect(fx + 13 + caret, ry + 11, 1, 14, kBright);
    }
  } else if (row.value) {
    const std::string value = row.value();
    const float right = rx + rw - 12, vw = DevUi::textWidth(12, 0, 0, value.c_str());
    float vx = right - vw;
    if (row.change) {
      // With a change callback, the value moves left to make room for the right chevron. Each
      // chevron brightens when the pointer is over its half of the row.
      vx = right - 20 - vw;
      DevUi::iconChevron(right - 14, ry + 11, 14, true, hovered && mx >= middle ? kBright : kDim);
      DevUi::iconChevron(vx - 20, ry + 11, 14, false, hovered && mx < middle ? kBright : kDim);
    }
    DevUi::textFit(rx + 12, ty, 12, 0, 0, kBright, row.label.c_str(), vx - 32 - (rx + 12));
    DevUi::text(vx, ty, 12, 0, 0, kBright, value.c_str());
  } else {
    DevUi::textFit(rx + 12, ty, 12, 0, 0, kBright, row.label.c_str(), rw - 24);
  }
  // Clicks are handled after drawing. Only a click on this row selects it.
  if (!hovered || !clicked) return;
  selected = i;
  // A click on a text field only selects it.
  if (row.textField) return;
  // A change-only row steps by the half clicked; any other row is activated.
  if (row.change && !row.activate) {
    row.change(mx < middle ? -1 : 1);
  } else {
    activate(i);
  }
}

void DevMenu::render(Game& game, int width, int height) {
  if (!open || width <= 0 || height <= 0) return;
  // Rebuilt every frame, so values show live game state.
  build(game);
  const int count = static_cast<int>(rows.size());
  const Layout l = layout(width, height, count);
  const float px = static_cast<float>(l.x), pw = static_cast<float>(l.width), ph = static_cast<float>(l.height);
  const int v = l.visibleRows;
  Plugins_ClaimMouseRect(px, 12, pw, ph);

  int mx = 0, my = 0;
  Host_GetMouse(&mx, &my);
  const bool clicked = api().mouse_clicked(0) != 0;
  const bool held = api().mouse_down(0) != 0;

  // Typed text goes only into a selected text field.
  if (selected < count && rows[static_cast<size_t>(selected)].textField) typeInto(api().text_input());

  if (inside(mx, my, px, 12, pw, ph)) {
    const float wheel = api().mouse_wheel();
    if (wheel != 0) {
      scroll -= static_cast<int>(wheel);  // wheel up scrolls towards the first row
      api().consume_wheel();
    }
  }
  // Example: 20 rows and 13 visible limit scroll to 0..7. With selected 15 and scroll 0, scroll
  // becomes 15 − 13 + 1 = 3, so the selection stays in view.
  scroll = std::clamp(scroll, 0, std::max(0, count - v));
  scroll = std::min(scroll, selected);
  if (selected >= scroll + v) scroll = selected - v + 1;

  Hud_Begin(width, height);
  DevUi::card(px, 12, pw, ph);
  float close[4];
  DevUi::titleBar(px, 12, pw, "Developer menu", "F3", false, close);
  // Hovering redraws the title bar with the close mark lit. A click closes the menu and calls
  // Hud_End before returning, so Begin and End stay paired.
  if (inside(mx, my, close[0], close[1], close[2], close[3])) {
    DevUi::titleBar(px, 12, pw, "Developer menu", "F3", true, close);
    if (clicked) {
      open = false;
      Hud_End();
      return;
    }
  }

  float tx = px + 24;
  for (int i = 0; i < kPageCount; ++i) {
    const char* name = pages[static_cast<size_t>(i)].c_str();
    const float bw = DevUi::buttonWidth(0, name);
    const bool hover = inside(mx, my, tx, kTabsY, bw, 28);
    DevUi::button(tx, kTabsY, bw, 28, i == page ? 1 : 2, 0, hover, held, false, name);
    // Changing page resets the selection and scroll, as Tab does.
    if (hover && clicked && i != page) {
      page = i;
      selected = 0;
      scroll = 0;
    }
    tx += bw + 8;
  }

  // Compared with the previous frame's pointer, stored only after the rows are drawn.
  const bool moved = mx != lastMouse[0] || my != lastMouse[1];
  const int first = scroll;
  for (int i = first; i < count && i < first + v; ++i) {
    drawRow(game, i, px, pw, kRowsY + kRowHeight * static_cast<float>(i - first), mx, my, moved, clicked);
  }

  lastMouse[0] = mx;
  lastMouse[1] = my;
  Hud_Rect(px + 1, ph - 54, pw - 2, 1, 0x121212FF);
  // An empty status shows "Ready.".
  DevUi::textFit(px + 24, ph - 38, 11, 0, 0, kBright, status.empty() ? "Ready." : status.c_str(), pw - 48);
  DevUi::textFit(px + 24, ph - 19, 10, 0.05f, 2, kDim,
                 "Up/Down: row  \u00b7  Left/Right: value  \u00b7  Enter: do  \u00b7  Tab: page  \u00b7  Esc: close",
                 pw - 48);
  Hud_End();
}
