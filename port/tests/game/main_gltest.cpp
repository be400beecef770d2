// NHBZOQ as a whole program under the virtual display.
#include <gtest/gtest.h>

#include <string>

#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace {

std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

// An empty data folder: the message on standard error, no message box (the
// run is headless, so it would block nobody) and exit code 2.
TEST(NhbzoqStart, EmptyDataFolderExits2WithTheMessage) {
  testkit::TempDir data("zoq-empty-data");
  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(60);
  const testkit::RunResult r = testkit::run({game(), "--data", data.path().string()}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  const std::string message = "Could not find the game files.\n\nPut the files from your own copy of NHB: "
                              "Lantern Quarter in:\n" +
                              data.path().string() + "\n";
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

}  // namespace
