// The GL test environment: every *_gltest binary runs with one hidden
// 1280x720 game window and its OpenGL 3.3 compatibility context, opened by
// Host_Init before the first test and closed after the last. These helpers
// read back what the tests drew.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace testkit {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c);

// Whether each channel of `got` is within `tolerance` of `want`.
bool near(const Rgba& got, const Rgba& want, int tolerance = 1);

// A block of pixels read back from the framebuffer, rows top to bottom.
struct GlImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
  Rgba at(int x, int y) const;  // (0, 0) is the top-left pixel
};

// Reads the w x h block whose top-left corner is (x, y), with y growing
// downwards as in the 2D drawing helpers, from the current read buffer (the
// back buffer of the window unless a framebuffer object is bound).
GlImage gl_read(int x, int y, int w, int h);
// The whole drawable (OS_ScreenGetWidth() x OS_ScreenGetHeight()).
GlImage gl_read_screen();
// One pixel, top-left origin.
Rgba gl_read_pixel(int x, int y);

// FNV-1a (64 bits) of an image's bytes: a frame's pixels, recorded once, in
// one number.
uint64_t digest(const GlImage& image);

// Drains glGetError and names what it found ("" when nothing); use as
// EXPECT_EQ(testkit::gl_errors(), "").
std::string gl_errors();

// Writes an image as PNG, for looking at a failing test's output.
bool save_png(const GlImage& image, const std::filesystem::path& path);
// The whole drawable as <build>/screenshots/<name>, the folder made as
// needed, for looking at a frame.
bool save_screenshot(const std::string& name);

}  // namespace testkit
