#include "testkit/gl_city_run.h"

#include <stb_image.h>

#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"

namespace testkit {

CityRun run_city_with_mods(const std::filesystem::path& mods, int frames, const std::vector<std::string>& extra) {
  DataFolder folder;
  SyntheticCity().addTo(folder);
  folder.loose("gameplay_tables.bin", gameplay_tables_bin(GameplayTablesData::sample()));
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
  CityRun city{.result = run(argv, o), .last = {}};

  int w = 0, h = 0, n = 0;
  if (unsigned char* pixels = stbi_load(shot.c_str(), &w, &h, &n, 4)) {
    city.last.width = w;
    city.last.height = h;
    city.last.rgba.assign(pixels, pixels + size_t(w) * h * 4);
    stbi_image_free(pixels);
  }
  return city;
}

}  // namespace testkit
