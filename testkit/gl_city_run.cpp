/*
 * Builds a synthetic-city data folder and runs the game binary on it headless as a child process,
 * then reads back the last frame it saved. Also loads picture files and counts strongly green
 * pixels. run_city_with_mods writes the folder to disk before starting the child, and the shot
 * file goes in a temporary directory made for that call.
 */
#include "testkit/gl_city_run.h"

#include <stb_image.h>

#include <algorithm>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"

namespace testkit {

CityRun run_city_with_mods(const std::filesystem::path& mods, int frames, const std::vector<std::string>& extra) {
  DataFolder folder;
  SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", gameplay_tables_bin(GameplayTablesData::sample()));
  // This write must come before run, because the child reads the folder from disk.
  folder.write();
  TempDir out("zoq-city-run");
  const std::filesystem::path shot = out / "last.bmp";

  RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(120);
  std::vector<std::string> argv = {(build_dir() / "port" / "NHBZOQ").string(), "--data", folder.dir(), "--mods",
                                   mods.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.insert(argv.end(), {"--frames", std::to_string(frames), "--shot", shot.string()});
  // load_picture runs inside the return, while `out` is still in scope. A run that wrote no shot
  // gives a 0 x 0 image.
  return CityRun{.result = run(argv, o), .last = load_picture(shot)};
}

GlImage load_picture(const std::filesystem::path& path) {
  GlImage image;
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels makes stbi_load convert any source to RGBA, so the buffer is w*h*4 bytes
  // whatever n reports. On failure pixels is null and the image stays empty.
  if (unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 4)) {
    image.width = w;
    image.height = h;
    image.rgba.assign(pixels, pixels + size_t(w) * h * 4);
    stbi_image_free(pixels);
  }
  return image;
}

std::vector<std::string> city_third_person_start(const std::vector<std::string>& more) {
  const auto at = SyntheticCity::blockCentre(0, 1);
  // std::to_string prints the block centre with six decimals, e.g. 12.5 as "12.500000".
  std::vector<std::string> args = {"--pos", std::to_string(at[0]), std::to_string(at[1]), "--ui", "1:key=25"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

namespace {

// Positive only when green exceeds both red and blue: (r, g, b) = (40, 90, 70) gives 90 - 70 = 20.
int green_excess(const Rgba& p) { return int(p.g) - std::max(int(p.r), int(p.b)); }

}  // namespace

int wby_player_pixels(const GlImage& image) {
  std::vector<int> excess;
  excess.reserve(size_t(image.width) * size_t(image.height));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) excess.push_back(green_excess(image.at(x, y)));
  // A 0 x 0 image has no median to take, so it counts zero pixels.
  if (excess.empty()) return 0;
  // nth_element partly reorders the copy so that `middle` holds the median excess, the frame's
  // typical pixel, in linear time.
  auto middle = excess.begin() + std::ptrdiff_t(excess.size() / 2);
  std::nth_element(excess.begin(), middle, excess.end());
  // A pixel must beat the median by 20: a median of 15 gives a threshold of 35.
  const int threshold = *middle + 20;
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const Rgba p = image.at(x, y);
      // The green >= 60 test keeps dark pixels out even when their excess passes. The bool adds as
      // 0 or 1.
      n += p.g >= 60 && green_excess(p) >= threshold;
    }
  return n;
}

}  // namespace testkit
