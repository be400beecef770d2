// Scripted events of the capture harness (--ui): keys, deaths, walks,
// teleports and mouse input at given frames, and the teleport shared with
// --teleport.
#pragma once

#include <string>
#include <vector>

class Game;

struct UiEvent {
  int frame = 0;
  std::string kind;  // at most seven lower-case letters
  int a = 0, b = 0, c = 0;
};

// Events separated by ';', each "frame:kind=a,b,c" (b and c may be
// missing); an event without at least its frame, kind and a is dropped.
std::vector<UiEvent> Capture_ParseUi(const std::string& list);

// Applies one event to the game now.
void Capture_ApplyUi(Game& game, const UiEvent& event);

// Puts the player on the ground at world point (x, y), 20.12, and streams
// the world around it until no block there is missing.
void Capture_TeleportOnFoot(Game& game, int x, int y);
