// The developer menu (F3): a panel of pages whose rows show and change the
// live game (overlays, the first mission, cutscenes, the two minigames, the
// world settings, the player). Rows are rebuilt on every key and every
// drawn frame, so they always show the present state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Game;

class DevMenu {
 public:
  struct Row {
    std::string label;
    std::function<std::string()> value;  // empty: no value column
    std::function<void(int step)> change;  // step +1 or -1
    std::function<void()> activate;
    bool textField = false;  // the "Sequence" row: typed into, never stepped
  };

  // Where the panel lies in a window and how many rows it shows.
  struct Layout {
    int x = 0, y = 12, width = 0, height = 0;
    int visibleRows = 0;
  };
  static Layout layout(int width, int height, int rows);

  static constexpr int kPageCount = 6;
  static constexpr size_t kMaxSequenceName = 64;

  // Opens or closes the menu and drops the text typed so far.
  void toggle();
  // The rows of the current page, rebuilt; the selection clamped into them.
  void build(Game& game);
  // False while the menu is closed; while it is open it takes every key
  // (Escape or F3 close it).
  bool key(Game& game, int scancode);
  // The row's action, else a step up, else nothing.
  void activate(int index);
  void move(int delta);
  // Draws the open menu and takes its pointer, wheel and typed text.
  void render(Game& game, int width, int height);

  // The story's services the rows use; each is the one place that talks to
  // the cutscene player or the mission.
  // True when the sequence started.
  bool playSequence(Game& game, const std::string& name);
  void stopSequence(Game& game);
  bool startFirstMission(Game& game);
  // Ends the running mission and everything it left on screen.
  void stopMission(Game& game);

  std::vector<std::string> pages = {"Overlay", "Missions", "Cutscenes", "Minigames", "World", "Player"};
  std::vector<Row> rows;
  int32_t page = 0;
  int32_t selected = 0;
  int32_t scroll = 0;
  bool open = false;
  std::string sequenceName = "CSS_DOV_A01_SCENE_02.seq";
  bool timerBar = false;
  int32_t sinkingStyle = 0;  // 0..3
  std::string status;
  int32_t lastMouse[2] = {-1, -1};

 private:
  void overlayPage(Game& game);
  void missionsPage(Game& game);
  void cutscenesPage(Game& game);
  void minigamesPage(Game& game);
  void worldPage(Game& game);
  void playerPage(Game& game);
  void play(Game& game, const std::string& name);
  void teleport(Game& game, const char* name, float x, float y);
  void typeInto(const char* typed);
  // Draws row i at height y; true when it was clicked.
  void drawRow(Game& game, int i, float px, float pw, float y, int mx, int my, bool moved, bool clicked);
};
