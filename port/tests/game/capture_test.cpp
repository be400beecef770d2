// The capture harness's pure parts: reading the --ui event list and halving
// the read-back picture for the capture JPG.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/capture.h"
#include "game/capture_ui.h"

namespace {

struct UiCase {
  const char* list;
  std::vector<UiEvent> events;
};

TEST(CaptureUi, ReadsEventsAndDropsTheIncompleteOnes) {
  const UiCase cases[] = {
      {"", {}},
      {"3:key=41", {{3, "key", 41, 0, 0}}},
      {"10:down=640,360;12:up=640,360", {{10, "down", 640, 360, 0}, {12, "up", 640, 360, 0}}},
      {"5:wheel=1,2,-3", {{5, "wheel", 1, 2, -3}}},
      // No a, no kind, a kind with capitals or digits: dropped; the rest stays.
      {"1:key;2:=5;3:Key=5;4:goto=7,8", {{4, "goto", 7, 8, 0}}},
      // A kind of more than seven letters stops after seven, so '=' is not met.
      {"6:clickclick=1", {}},
      {"7:tp=-20,35;;8:die=1", {{7, "tp", -20, 35, 0}, {8, "die", 1, 0, 0}}},
  };
  for (const UiCase& c : cases) {
    const std::vector<UiEvent> got = Capture_ParseUi(c.list);
    ASSERT_EQ(got.size(), c.events.size()) << c.list;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].frame, c.events[i].frame) << c.list;
      EXPECT_EQ(got[i].kind, c.events[i].kind) << c.list;
      EXPECT_EQ(got[i].a, c.events[i].a) << c.list;
      EXPECT_EQ(got[i].b, c.events[i].b) << c.list;
      EXPECT_EQ(got[i].c, c.events[i].c) << c.list;
    }
  }
}

// A 5 × 5 picture read back bottom row first: the output is 2 × 2, its top
// row from buffer rows 3 and 4 (row 0 of the buffer is never used), each
// channel the mean of four rounded half up.
TEST(CaptureJpg, HalvesFromTheTopOfTheWindowWithRounding) {
  const int w = 5, h = 5;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      uint8_t* p = &rgb[(size_t(row) * w + col) * 3];
      p[0] = uint8_t(10 * row + col);  // red tells the source pixel
      p[1] = uint8_t(row == 4 && col == 0 ? 3 : 0);
      p[2] = 255;
    }
  const std::vector<uint8_t> out = Capture_HalvePicture(rgb, w, h);
  ASSERT_EQ(out.size(), size_t(2 * 2 * 3));
  // Top left: rows 3, 4 and columns 0, 1: (30 + 31 + 40 + 41 + 2) >> 2 = 36.
  EXPECT_EQ(out[0], 36);
  EXPECT_EQ(out[1], 1);  // (3 + 2) >> 2
  EXPECT_EQ(out[2], 255);
  // Top right: columns 2, 3: (32 + 33 + 42 + 43 + 2) >> 2 = 38.
  EXPECT_EQ(out[3], 38);
  // Bottom left: rows 1, 2: (10 + 11 + 20 + 21 + 2) >> 2 = 16.
  EXPECT_EQ(out[6], 16);
  // Bottom right: (12 + 13 + 22 + 23 + 2) >> 2 = 18.
  EXPECT_EQ(out[9], 18);
}

TEST(CaptureJpg, OddWindowSizesRoundDown) {
  const std::vector<uint8_t> rgb(size_t(1281) * 3 * 3, 7);
  const std::vector<uint8_t> out = Capture_HalvePicture(rgb, 1281, 3);
  EXPECT_EQ(out.size(), size_t(640) * 1 * 3);
  EXPECT_EQ(out[0], 7);
}

}  // namespace
