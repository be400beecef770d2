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

}  // namespace testkit
