// Build-time tool: packs a font file into untransformed WOFF2 and writes it
// both as a file and as C++ source that embeds it.
//   woff2pack <font.otf|ttf> <out.woff2> <out.cpp> <symbol>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/woff2_pack.h"

namespace {

bool writeFile(const char* path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: woff2pack <font.otf|ttf> <out.woff2> <out.cpp> <symbol>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "woff2pack: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  const auto font = woff2pack::readSfnt(file);
  if (!font) {
    std::fprintf(stderr, "woff2pack: %s: %s\n", argv[1], font.error().c_str());
    return 1;
  }
  const std::vector<uint8_t> woff2 = woff2pack::encode(*font);
  const std::string source = woff2pack::embedSource(argv[4], woff2);
  if (!writeFile(argv[2], woff2.data(), woff2.size()) || !writeFile(argv[3], source.data(), source.size())) {
    std::fprintf(stderr, "woff2pack: cannot write the output files\n");
    return 1;
  }
  return 0;
}
