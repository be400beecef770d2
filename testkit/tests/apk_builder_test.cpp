// The binary manifests the APK builder writes are read back with the Android
// packaging tool, so the manifest reader's tests stand on files that a real
// tool understands.
#include <gtest/gtest.h>

#include "testkit/apk_builder.h"
#include "testkit/axml_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace testkit {
namespace {

TEST(ApkBuilder, AaptReadsTheWrittenManifestInBothStringEncodings) {
  TESTKIT_REQUIRE_TOOLS("aapt");
  TempDir dir;
  for (bool utf8 : {false, true}) {
    const std::string version = utf8 ? "caf\xC3\xA9 \xF0\x9F\x98\x80" : std::string(300, 'v');
    const auto apk =
        dir.write("game.apk", ApkBuilder::game().manifest(binary_manifest("com.example.x", version, utf8)).bytes());
    RunOptions options;
    options.timeout = std::chrono::seconds(30);
    auto dump = run({"aapt", "dump", "xmltree", apk.string(), "AndroidManifest.xml"}, options);
    ASSERT_TRUE(dump.ok()) << dump.out << dump.err;
    EXPECT_NE(dump.out.find("N: android=http://schemas.android.com/apk/res/android"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("E: manifest"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("A: package=\"com.example.x\""), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("A: android:versionName=\"" + version + "\""), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("A: android:versionCode=(type 0x10)0x1093"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("E: application"), std::string::npos) << dump.out;
  }
}

}  // namespace
}  // namespace testkit
