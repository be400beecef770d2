// Runs one fuzz target over every file of a corpus folder (a missing folder
// is an empty corpus), so that inputs found by fuzzing stay regression tests.
// Usage: <replay binary> <target> [corpus folder...]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "testkit/fuzz_replay.h"

namespace {

const FuzzTarget* find_target(const char* name) {
  for (const FuzzTarget& target : fuzz_targets())
    if (std::strcmp(target.name, name) == 0) return &target;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const FuzzTarget* target = argc > 1 ? find_target(argv[1]) : nullptr;
  if (!target) {
    std::fprintf(stderr, "usage: %s <target> [corpus folder...]; targets:", argv[0]);
    for (const FuzzTarget& t : fuzz_targets()) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    std::filesystem::path dir(argv[i]);
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      target->run(bytes.data(), bytes.size());
      ++count;
    }
  }
  // Always run the empty input too: the smallest malformed file.
  target->run(nullptr, 0);
  std::printf("%s: replayed %d inputs\n", target->name, count + 1);
  return 0;
}
