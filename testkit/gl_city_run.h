// The game started headless on the synthetic city with a mods folder, for a
// few frames, and its last frame read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/gl_env.h"
#include "testkit/subprocess.h"

namespace testkit {

struct CityRun {
  RunResult result;
  GlImage last;  // empty when the run wrote no frame
};

// Runs NHBZOQ --data <city> --mods <mods> [extra...] --frames <frames>
// --shot <file> with ZOQ_HEADLESS=1 and a two-minute timeout.
CityRun run_city_with_mods(const std::filesystem::path& mods, int frames,
                           const std::vector<std::string>& extra = {});

// A picture file (the game's BMP shots among others) as RGBA, top row
// first; empty when it cannot be read.
GlImage load_picture(const std::filesystem::path& path);

// Arguments that start the player on the grass north of the centre block, in
// the open, with V pressed on the second frame (the enhancements mod's
// third-person camera). A UI script also has every frame drawn, so the
// camera eases out as it does in play.
std::vector<std::string> city_third_person_start(const std::vector<std::string>& more = {});

// Pixels of the imported player's green texture (wby_character_colour) as
// the game's lights and the lighting style's grade shade it. The grass is
// green too and the grade mutes both, so a pixel counts when its green stands
// above red and blue by clearly more than the frame's typical (grass) pixel.
int wby_player_pixels(const GlImage& image);

}  // namespace testkit
