#include "base/text.h"

#include <gtest/gtest.h>

#include "testkit/subprocess.h"
#include "testkit/tools.h"

namespace dizoda {
namespace {

TEST(Utf8Lossy, ReplacesEachMalformedSequenceOnce) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xFF", r},
      {"\xC0\x80", r + r},          // overlong lead byte
      {"\xE0\x80\x80", r + r + r},  // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},  // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xE2\x82", r},              // cut short at the end
      {"\xE2\x82" "A", r + "A"},    // cut short by an ASCII byte, which is kept
      {"\xF0\x9F\x98", r},
      {"\x80\xBF", r + r},          // stray continuation bytes
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(Cp437, MatchesTheSystemConverter) {
  TESTKIT_REQUIRE_TOOLS("iconv");
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  testkit::RunOptions options;
  options.stdin_text = all;
  options.timeout = std::chrono::seconds(30);
  auto result = testkit::run({"iconv", "-f", "CP437", "-t", "UTF-8"}, options);
  ASSERT_TRUE(result.ok()) << result.err;
  EXPECT_EQ(cp437_to_utf8(all), result.out);
  EXPECT_EQ(cp437_to_utf8(std::string("\0", 1)), std::string("\0", 1));
}

}  // namespace
}  // namespace dizoda
