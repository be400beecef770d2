/*
 * Makes game library fixture data for tests: gamelib_pattern expands the fixed pattern over an
 * address range, and build_gamelib runs the build script into a temporary folder and returns the
 * library's bytes.
 */
#include "testkit/gamelib_variants.h"

#include <chrono>
#include <stdexcept>

#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace testkit {

Bytes gamelib_pattern(uint64_t address, size_t length) {
  Bytes out(length);
  // Byte i uses address + i; address 0x100 gives 0x701, whose low byte is 0x01.
  for (size_t i = 0; i < length; ++i) out[i] = gamelib_pattern_byte(address + i);
  return out;
}

Bytes build_gamelib(const std::vector<std::string>& defines) {
  TempDir dir("zoq-gamelib");
  const auto output = dir / "libGame.so";
  std::vector<std::string> argv = {"bash", (source_dir() / "scripts/build-gamelib-fixture.sh").string(),
                                   output.string()};
  for (const std::string& d : defines) argv.push_back("-D" + d);
  RunOptions options;
  options.timeout = std::chrono::seconds(60);
  RunResult built = run(argv, options);
  if (!built.ok()) throw std::runtime_error("building the game library fixture failed: " + built.err);
  // The output is read while dir is still in scope.
  return read_file(output);
}

}  // namespace testkit
