// Prepares the folder for the window's port run: the game's APK (with the
// fixture game library), the sibling game's APK, a named pipe (dropped first:
// it must be refused at once, never read), and a script that tells the
// page's test where they are. Anything left from an earlier run goes first,
// so that the port's target is free.
//   dizoda_port_fixtures <folder> <game library>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "testkit/apk_builder.h"
#include "testkit/nonregular_files.h"
#include "testkit/zip_writer.h"
#include "testkit/tempdir.h"
#include "testkit/wby_sample.h"
#include "wby/wby_archive.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> <game library>\n", argv[0]);
    return 2;
  }
  try {
    const fs::path folder = fs::absolute(argv[1]);
    fs::remove_all(folder);
    fs::create_directories(folder / "home");  // no Desktop: the port writes no shortcut
    const auto library = testkit::read_file(argv[2]);
    testkit::write_file(folder / "nhb.apk", testkit::ApkBuilder::game().library(library).bytes());
    testkit::write_file(folder / "wby.apk",
                        testkit::wby_sample_apk(testkit::wby_sample(), dizoda::kWadScrambleKey));
    testkit::make_fifo(folder / "pipe.apk");
    const nlohmann::json where = {{"folder", folder.string()},
                                  {"apk", (folder / "nhb.apk").string()},
                                  {"wbyApk", (folder / "wby.apk").string()},
                                  {"pipe", (folder / "pipe.apk").string()}};
    testkit::write_file(folder / "fixtures.js", testkit::to_bytes("window.portFixtures = " + where.dump() + ";\n"));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
