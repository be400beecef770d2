// The checked-in game library fixture: it is what its source builds to, and
// the reader sees in it what the binutils tools see.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "arm64/game_elf.h"
#include "gamelib_fixture.h"
#include "testkit/gamelib_variants.h"
#include "testkit/tools.h"

using namespace dizoda;
using namespace std::chrono_literals;

namespace {

// Splits a line into whitespace-separated fields, so runs of spaces between columns never produce
// empty fields.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Lower-case hex digits only, and at least one; used to tell table rows apart from headings and
// blank lines.
bool is_hex(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos; }

// Every external tool gets a 60 second limit, so a hung tool ends the test instead of stalling it.
testkit::RunResult run_tool(const std::vector<std::string>& argv) {
  testkit::RunOptions options;
  options.timeout = 60s;
  return testkit::run(argv, options);
}

}  // namespace

// Rebuilds the fixture with the arm64 cross compiler and the build script into a temporary
// directory, then requires the output to equal the checked-in bytes exactly.
TEST(GamelibFixture, RebuildsToTheCheckedInBytes) {
  TESTKIT_REQUIRE_TOOLS(testkit::kArm64Gcc);
  testkit::TempDir dir;
  const auto output = dir / "libGame.so";
  auto built = run_tool({"bash", (testkit::source_dir() / "scripts/build-gamelib-fixture.sh").string(), output.string()});
  ASSERT_TRUE(built.ok()) << built.err;
  EXPECT_TRUE(testkit::read_file(output) == gamelib_bytes())
      << "the fixture is stale: run scripts/build-gamelib-fixture.sh and commit the result";
}

TEST(GamelibFixture, ReaderAgreesWithReadelf) {
  TESTKIT_REQUIRE_TOOLS("readelf");
  auto elf = load_game_elf(gamelib_bytes());
  ASSERT_TRUE(elf) << elf.error();

  // Relocation rows start with a 16-digit hex offset; section headings and column titles fail the
  // check below and are skipped.
  auto relocs = run_tool({"readelf", "-rW", gamelib_path().string()});
  ASSERT_TRUE(relocs.ok()) << relocs.err;
  size_t seen = 0;
  std::istringstream lines(relocs.out);
  for (std::string line; std::getline(lines, line);) {
    auto w = words(line);
    if (w.size() < 4 || w[0].size() != 16 || !is_hex(w[0])) continue;
    const uint64_t offset = std::stoull(w[0], nullptr, 16);
    ++seen;
    if (w.size() == 4) {  // no symbol: the addend alone
      // at() throws when the reader has no value at this offset, so a relocation readelf lists but
      // the reader lacks fails the test.
      EXPECT_EQ(elf->reloc_values.at(offset), std::stoull(w[3], nullptr, 16)) << line;
      EXPECT_EQ(elf->reloc_symbols.count(offset), 0u) << line;
      continue;
    }
    ASSERT_EQ(w.size(), 7u) << line;  // offset info type value name +/- addend
    const uint64_t addend = std::stoull(w[6], nullptr, 16);
    // Symbol value plus a signed addend; a minus sign negates the addend in unsigned arithmetic,
    // so the sum wraps as intended, e.g. value 0x1000 with "- 10" gives 0xff0.
    const uint64_t value = std::stoull(w[3], nullptr, 16) + (w[5] == "-" ? 0 - addend : addend);
    EXPECT_EQ(lookup_address(elf->reloc_symbols, offset), w[4]) << line;
    EXPECT_EQ(elf->reloc_values.at(offset), value) << line;
  }
  // The reader must hold exactly as many relocations as readelf listed.
  EXPECT_EQ(seen, elf->reloc_values.size());

  auto symbols = run_tool({"readelf", "--dyn-syms", "-W", gamelib_path().string()});
  ASSERT_TRUE(symbols.ok()) << symbols.err;
  seen = 0;
  std::istringstream symbol_lines(symbols.out);
  for (std::string line; std::getline(symbol_lines, line);) {
    auto w = words(line);  // num: value size type bind visibility index name
    // Only eight-field rows with a hex value are named symbols; SECTION symbols are skipped, and a
    // row with no name has seven fields, so it drops out too.
    if (w.size() != 8 || !is_hex(w[1]) || w[3] == "SECTION") continue;
    ++seen;
    const SymbolInfo info = elf->symbols.at(w[7]);
    EXPECT_EQ(info.value, std::stoull(w[1], nullptr, 16)) << line;
    // Base 0 accepts a size written in decimal as well as one written with a 0x prefix.
    EXPECT_EQ(info.size, std::stoull(w[2], nullptr, 0)) << line;
  }
  // At least eight symbols must have been compared, so a parse that skips every row cannot pass.
  EXPECT_GE(seen, 8u);
}
