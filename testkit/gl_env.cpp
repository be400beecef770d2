// main() of every *_gltest binary and the pixel read-back helpers.
#include "testkit/gl_env.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/os_sdl.h"
#include "testkit/subprocess.h"

namespace testkit {

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

bool near(const Rgba& got, const Rgba& want, int tolerance) {
  auto close = [tolerance](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= tolerance; };
  return close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b) && close(got.a, want.a);
}

Rgba GlImage::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("GlImage::at outside the image");
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return Rgba{p[0], p[1], p[2], p[3]};
}

GlImage gl_read(int x, int y, int w, int h) {
  GlImage image;
  if (w <= 0 || h <= 0) return image;
  image.width = w;
  image.height = h;
  image.rgba.resize(static_cast<size_t>(w) * h * 4);
  std::vector<uint8_t> rows(image.rgba.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts rows from the bottom of the drawable.
  const int bottom = OS_ScreenGetHeight() - (y + h);
  glReadPixels(x, bottom, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  const size_t stride = static_cast<size_t>(w) * 4;
  for (int row = 0; row < h; ++row)
    std::copy_n(&rows[(h - 1 - row) * stride], stride, &image.rgba[row * stride]);
  return image;
}

GlImage gl_read_screen() { return gl_read(0, 0, OS_ScreenGetWidth(), OS_ScreenGetHeight()); }

Rgba gl_read_pixel(int x, int y) { return gl_read(x, y, 1, 1).at(0, 0); }

uint64_t digest(const GlImage& image) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t byte : image.rgba) hash = (hash ^ byte) * 0x100000001B3ull;
  return hash;
}

std::string gl_errors() {
  std::string found;
  for (GLenum e; (e = glGetError()) != GL_NO_ERROR;) {
    if (!found.empty()) found += ", ";
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", e);
    found += code;
  }
  return found;
}

bool save_png(const GlImage& image, const std::filesystem::path& path) {
  return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}

bool save_screenshot(const std::string& name) {
  return save_png(gl_read_screen(), screenshots_dir() / name);
}

}  // namespace testkit

namespace {

constexpr std::string_view kFileFlag = "--zoq_test_file=";

// Takes "--zoq_test_file=<name>" out of the arguments: the name of the one
// source file whose tests this run is for, or empty for all of them.
std::string take_file_flag(int& argc, char** argv) {
  std::string file;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with(kFileFlag)) file = arg.substr(kFileFlag.size());
    else argv[kept++] = argv[i];
  }
  argc = kept;
  return file;
}

bool from_file(const ::testing::TestInfo& test, std::string_view file) {
  const std::string_view path(test.file());
  return path == file || path.ends_with("/" + std::string(file));
}

// A folder's GL test files share one binary, but each file still runs in a
// process of its own (the game's caches live as long as the process): the
// file's tests become the filter, unless the caller gave one.
void select_file(std::string_view file) {
  if (file.empty() || GTEST_FLAG_GET(filter) != "*") return;
  std::string filter;
  const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < all.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *all.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(t);
      if (!from_file(test, file)) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(suite.name()) + "." + test.name();
    }
  }
  // No test from that file: run none rather than all.
  GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file = take_file_flag(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  select_file(file);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no window

  setenv("ZOQ_HEADLESS", "1", 1);
  if (!Host_Init("test", 1280, 720)) {
    std::fprintf(stderr, "GL test environment: Host_Init failed, so no test of this binary ran "
                         "(a GL test needs a display, e.g. xvfb-run)\n");
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  Host_Shutdown();
  return result;
}
