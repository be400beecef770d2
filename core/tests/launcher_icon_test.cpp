/*
 * Tests turning an APK's launcher picture into an icon file. Minimal APKs are built in memory with
 * ZipWriter around PNGs made by testkit, and the tests check which entry launcher_picture and
 * launcher_icon_ico choose, how decode_picture converts each PNG colour type to RGBA and what it
 * refuses, the byte layout icon_file writes, and how icon_from_picture derives every frame from a
 * 256x256 master by Lanczos resizing. parse_icon and check_frame read an icon file back through
 * its header, directory and PNG frames, so the tests can compare pixels. When icotool is
 * installed, one test has it list the result.
 */
#include "apk/launcher_icon.h"

#include <array>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "testkit/bytes.h"
#include "testkit/png_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"
#include "testkit/zip_writer.h"

namespace dizoda {
namespace {

using testkit::Bytes;
using testkit::PngColour;
using testkit::ZipEntrySpec;
using testkit::ZipWriter;
using Pixel = std::array<uint8_t, 4>;

// The two launcher entries that count; the CandidateSelection cases show the xxxhdpi one is
// preferred over xxhdpi whichever order they have in the archive.
constexpr std::string_view kXxxhdpi = "res/mipmap-xxxhdpi-v4/ic_launcher.png";
constexpr std::string_view kXxhdpi = "res/mipmap-xxhdpi-v4/ic_launcher.png";

RgbaImage filled(uint32_t width, uint32_t height, Pixel colour) {
  RgbaImage image{width, height, {}};
  for (size_t i = 0; i < size_t{width} * height; ++i) image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
  return image;
}

// Random bytes in every channel, alpha included, so different resize paths give measurably
// different pixels; the seed makes each picture repeatable.
RgbaImage noise(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  // The pixel buffer is sized up front, four bytes per pixel, and then overwritten byte by byte.
  RgbaImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(random());
  return image;
}

Bytes png_of(const RgbaImage& image) { return testkit::rgba_png(image.width, image.height, image.pixels); }

Bytes solid_png(Pixel colour, uint32_t width = 4, uint32_t height = 4) { return png_of(filled(width, height, colour)); }

// The entries of a minimal APK around the launcher pictures.
Bytes apk_with(std::vector<ZipEntrySpec> entries) {
  // The launcher entries sit between a manifest and an asset, so they are located among other
  // entries rather than at either end of the archive.
  ZipWriter zip;
  zip.stored("AndroidManifest.xml", "manifest");
  for (auto& entry : entries) zip.add(std::move(entry));
  zip.stored("assets/game.pak", "pak");
  return zip.bytes();
}

// deflate chooses a compressed entry; other spec fields such as crc keep their defaults unless a
// case sets them afterwards.
ZipEntrySpec entry(std::string_view name, Bytes data, bool deflate = false) {
  ZipEntrySpec item;
  item.name = std::string(name);
  item.data = std::move(data);
  item.deflate = deflate;
  return item;
}

constexpr Pixel kRed = {255, 0, 0, 255};
// Partly transparent, so a wrong choice of entry or a lost alpha value shows up in the compared
// pixels.
constexpr Pixel kBlue = {0, 0, 255, 200};

TEST(LauncherIcon, CandidateSelection) {
  // A stored CRC that disagrees with the data: the entry must be refused and the xxhdpi picture
  // used instead.
  ZipEntrySpec bad_crc = entry(kXxxhdpi, solid_png(kRed));
  bad_crc.crc = 0x12345678;
  Bytes truncated = solid_png(kRed);
  // Dropping the last 20 bytes cuts into the image data and removes the end chunk, so the PNG no
  // longer decodes.
  truncated.resize(truncated.size() - 20);

  struct Case {
    std::string name;
    std::vector<ZipEntrySpec> entries;
    std::optional<Pixel> used;
  };
  // used is the colour of the picture expected, or nullopt when no candidate yields one; a side of
  // 8193 is one past the decoder's 8192 cap, and a valid PNG under a non-candidate name or a JPEG
  // under a candidate name gives nothing.
  const std::vector<Case> cases = {
      {"both: the first wins", {entry(kXxhdpi, solid_png(kBlue)), entry(kXxxhdpi, solid_png(kRed))}, kRed},
      {"only the second", {entry(kXxhdpi, solid_png(kBlue), true)}, kBlue},
      {"first not a picture", {entry(kXxxhdpi, testkit::to_bytes("not a png")), entry(kXxhdpi, solid_png(kBlue))},
       kBlue},
      {"first cut short", {entry(kXxxhdpi, truncated), entry(kXxhdpi, solid_png(kBlue))}, kBlue},
      {"first fails its CRC", {bad_crc, entry(kXxhdpi, solid_png(kBlue))}, kBlue},
      {"first over the size cap", {entry(kXxxhdpi, solid_png(kRed, 8193, 1)), entry(kXxhdpi, solid_png(kBlue))},
       kBlue},
      {"first empty", {entry(kXxxhdpi, {}), entry(kXxhdpi, solid_png(kBlue))}, kBlue},
      {"only PNG content is a picture", {entry(kXxxhdpi, testkit::to_bytes("\xFF\xD8\xFF\xE0 jpeg-ish"))},
       std::nullopt},
      {"neither", {}, std::nullopt},
      {"other densities and letter case do not count",
       {entry("res/mipmap-xhdpi-v4/ic_launcher.png", solid_png(kRed)),
        entry("res/mipmap-xxxhdpi-v4/IC_LAUNCHER.png", solid_png(kRed)),
        entry("res/mipmap-xxhdpi/ic_launcher.png", solid_png(kRed))},
       std::nullopt},
      {"both broken", {entry(kXxxhdpi, truncated), entry(kXxhdpi, testkit::to_bytes("\x89PNG"))}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = apk_with(c.entries);
    const auto apk = ZipArchive::open_memory(bytes);
    ASSERT_TRUE(apk) << apk.error().description();
    const auto picture = launcher_picture(*apk);
    const auto ico = launcher_icon_ico(*apk);
    // With no usable picture, the icon must be absent as well as the picture.
    if (!c.used) {
      EXPECT_FALSE(picture.has_value());
      EXPECT_FALSE(ico.has_value());
      continue;
    }
    ASSERT_TRUE(picture.has_value());
    // The picture comes back at its own 4x4 size, unresized, in the chosen entry's colour.
    EXPECT_EQ(*picture, filled(4, 4, *c.used));
    ASSERT_TRUE(ico.has_value());
  }
}

TEST(LauncherIcon, DecodesEveryColourTypeToRgba) {
  struct Case {
    std::string name;
    PngColour colour;
    int depth;
    Bytes samples;  // one pixel
    Pixel rgba;
  };
  // Grey is copied into all three colour channels, a missing alpha becomes 255, and 16-bit samples
  // keep only their high byte, e.g. 0x1234 gives 0x12 and grey 0x6499 gives 0x64, which is 100.
  const std::vector<Case> cases = {
      {"grey", PngColour::Grey, 8, {100}, {100, 100, 100, 255}},
      {"grey with alpha", PngColour::GreyAlpha, 8, {100, 50}, {100, 100, 100, 50}},
      {"rgb", PngColour::Rgb, 8, {10, 20, 30}, {10, 20, 30, 255}},
      {"rgba", PngColour::Rgba, 8, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {"grey 16", PngColour::Grey, 16, {0x64, 0x99}, {100, 100, 100, 255}},
      {"rgb 16", PngColour::Rgb, 16, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}, {0x12, 0xAB, 0xFF, 255}},
      {"rgba 16", PngColour::Rgba, 16, {0x12, 0x00, 0x34, 0x00, 0x56, 0x00, 0x80, 0x00}, {0x12, 0x34, 0x56, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two identical pixels, so that 16-bit rows are not a single sample.
    Bytes samples = c.samples;
    // The sample bytes are appended again, giving a 2x1 picture of two equal pixels.
    samples.insert(samples.end(), c.samples.begin(), c.samples.end());
    const auto image = decode_picture(testkit::png_file(2, 1, c.colour, c.depth, samples));
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(*image, filled(2, 1, c.rgba));
  }
}

TEST(LauncherIcon, DecodeRefusals) {
  Bytes truncated = solid_png(kRed);
  // Forty bytes keep the signature and header chunk but end before the image data is complete.
  truncated.resize(40);
  struct Case {
    std::string name;
    Bytes bytes;
    std::string error;
  };
  // Errors are compared by prefix, since an undecodable PNG's message carries the decoder's own
  // text after the colon.
  const std::vector<Case> cases = {
      {"empty", {}, "not a PNG picture"},
      {"text", testkit::to_bytes("hello, world"), "not a PNG picture"},
      {"signature only", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "undecodable PNG: "},
      {"cut short", truncated, "undecodable PNG: "},
      {"too wide", solid_png(kRed, 8193, 1), "picture of 8193 x 1 exceeds 8192 x 8192"},
      {"too tall", solid_png(kRed, 1, 8193), "picture of 1 x 8193 exceeds 8192 x 8192"},
  };
  for (const Case& c : cases) {
    const auto image = decode_picture(c.bytes);
    ASSERT_FALSE(image.has_value()) << c.name;
    EXPECT_TRUE(image.error().starts_with(c.error)) << c.name << ": " << image.error();
  }
  // The cap itself is allowed.
  const auto widest = decode_picture(solid_png(kRed, 8192, 1));
  ASSERT_TRUE(widest.has_value()) << widest.error();
  // The width comes back unreduced, so the cap is not met by shrinking the picture.
  EXPECT_EQ(widest->width, 8192u);
}

TEST(LauncherIcon, IconFileLayout) {
  // Data starts after the 6-byte header and three 16-byte directory entries, at 54; each later
  // offset adds the lengths before it, giving 57 and then 59.
  const std::vector<IconImage> images = {{256, {'a', 'b', 'c'}}, {48, {'d', 'e'}}, {16, {'f'}}};
  const Bytes expected = {
      0, 0, 1, 0, 3, 0,                                        // reserved, type 1, 3 images
      0, 0, 0, 0, 0, 0, 32, 0, 3, 0, 0, 0, 54, 0, 0, 0,        // 256: sides 0, planes 0, 32 bits, 3 bytes at 54
      48, 48, 0, 0, 0, 0, 32, 0, 2, 0, 0, 0, 57, 0, 0, 0,      // 48: 2 bytes at 54 + 3
      16, 16, 0, 0, 0, 0, 32, 0, 1, 0, 0, 0, 59, 0, 0, 0,      // 16: 1 byte at 57 + 2
      'a', 'b', 'c', 'd', 'e', 'f',
  };
  EXPECT_EQ(icon_file(images), expected);
}

// An icon read back: each frame with the side its directory entry states and the PNG bytes found
// at its offset.
struct ParsedIcon {
  struct Frame {
    uint32_t size;
    Bytes png;
  };
  std::vector<Frame> frames;
};

// Checks every fixed field of the icon file and returns its frames.
ParsedIcon parse_icon(const Bytes& ico) {
  testkit::ByteReader r(ico);
  // Reserved zero, then type 1, then a count of six images.
  EXPECT_EQ(r.u16(), 0);
  EXPECT_EQ(r.u16(), 1);
  EXPECT_EQ(r.u16(), 6);
  ParsedIcon parsed;
  // Frame data begins after the 6-byte header and six 16-byte entries, at 102.
  uint32_t expected_offset = 6 + 6 * 16;
  EXPECT_EQ(expected_offset, 102u);
  // Entries must follow ICON_FRAME_SIZES order, and each frame's data must start where the
  // previous one ended.
  for (const uint32_t size : ICON_FRAME_SIZES) {
    SCOPED_TRACE(size);
    // A side byte cannot hold 256, so that side is written as 0.
    const uint8_t side = size == 256 ? 0 : static_cast<uint8_t>(size);
    EXPECT_EQ(r.u8(), side);
    EXPECT_EQ(r.u8(), side);
    EXPECT_EQ(r.u8(), 0);    // palette
    EXPECT_EQ(r.u8(), 0);    // reserved
    EXPECT_EQ(r.u16(), 0);   // planes
    EXPECT_EQ(r.u16(), 32);  // bits per pixel
    const uint32_t length = r.u32();
    EXPECT_EQ(r.u32(), expected_offset);
    // Remembers the directory position, reads the frame at its offset, then returns so the next
    // entry is read from the directory.
    const size_t at = r.pos();
    r.seek(expected_offset);
    const auto png = r.bytes(length);
    parsed.frames.push_back({size, Bytes(png.begin(), png.end())});
    r.seek(at);
    expected_offset += length;
  }
  // The last frame must end exactly at the end of the file, leaving no trailing bytes.
  EXPECT_EQ(expected_offset, ico.size());
  return parsed;
}

// Every frame is a plain 8-bit RGBA PNG of its size; gives its pixels.
RgbaImage check_frame(const ParsedIcon::Frame& frame) {
  SCOPED_TRACE(frame.size);
  const auto chunks = testkit::png_chunks(frame.png);
  EXPECT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks.front().type, "IHDR");
  EXPECT_EQ(chunks.back().type, "IEND");
  for (const auto& chunk : chunks) EXPECT_TRUE(chunk.crc_ok) << chunk.type;
  testkit::ByteReader ihdr(chunks.front().data);
  // Width and height are four-byte big-endian values equal to the frame side; sides are at most
  // 256, so their upper two bytes are zero.
  for (int side = 0; side < 2; ++side) {  // big-endian width, then height
    const auto value = ihdr.bytes(4);
    EXPECT_EQ(Bytes(value.begin(), value.end()),
              (Bytes{0, 0, static_cast<uint8_t>(frame.size >> 8), static_cast<uint8_t>(frame.size)}));
  }
  EXPECT_EQ(ihdr.u8(), 8);  // bit depth
  EXPECT_EQ(ihdr.u8(), 6);  // RGBA
  EXPECT_EQ(ihdr.u8(), 0);  // compression
  EXPECT_EQ(ihdr.u8(), 0);  // filter
  EXPECT_EQ(ihdr.u8(), 0);  // interlace
  const auto pixels = decode_picture(frame.png);
  EXPECT_TRUE(pixels.has_value());
  // An empty picture on a decode failure makes the caller's comparison fail instead of
  // dereferencing an empty result.
  return pixels.value_or(RgbaImage{});
}

// Every frame equals a resize of the 256x256 master, and the smaller frames differ from a direct
// resize of the source, proving they are taken from the master.
TEST(LauncherIcon, FramesAreResizedFromTheMaster) {
  struct Case {
    uint32_t width, height;
  };
  for (const Case c : {Case{192, 192}, Case{300, 200}, Case{20, 500}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // The width doubles as the seed, so each shape gets its own repeatable noise.
    const RgbaImage source = noise(c.width, c.height, c.width);
    const auto ico = icon_from_picture(source);
    ASSERT_TRUE(ico.has_value());
    const ParsedIcon icon = parse_icon(*ico);
    // The master is the source resized to 256x256 whatever its shape, so 300x200 and 20x500 are
    // stretched square.
    const RgbaImage master = resize_lanczos3(source, 256, 256);
    for (const auto& frame : icon.frames) {
      const RgbaImage pixels = check_frame(frame);
      EXPECT_EQ(pixels, resize_lanczos3(master, frame.size, frame.size)) << frame.size;
      // The 256 frame is the master itself, so comparing it with a direct resize of the source
      // proves nothing and is skipped.
      if (frame.size != 256) {
        EXPECT_NE(pixels, resize_lanczos3(source, frame.size, frame.size)) << frame.size;
      }
    }
  }
}

TEST(LauncherIcon, MasterSizedPictureIsUsedUnchanged) {
  RgbaImage source = noise(256, 256, 7);
  // The first pixel gets alpha 1; a round trip through premultiplied values would lose its colour,
  // so equality shows a 256x256 picture is copied and not resampled.
  source.pixels[3] = 1;  // a colour under alpha 1 survives only if untouched
  const auto ico = icon_from_picture(source);
  ASSERT_TRUE(ico.has_value());
  EXPECT_EQ(check_frame(parse_icon(*ico).frames.front()), source);
}

TEST(LauncherIcon, IcoToolListsTheSixImages) {
  TESTKIT_REQUIRE_TOOLS("icotool");
  // A deflated 192x192 noise picture, so the whole path from a compressed APK entry to the icon
  // file is exercised.
  const Bytes bytes = apk_with({entry(kXxxhdpi, png_of(noise(192, 192, 1)), true)});
  const auto apk = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(apk) << apk.error().description();
  const auto ico = launcher_icon_ico(*apk);
  ASSERT_TRUE(ico.has_value());
  testkit::TempDir dir;
  const auto path = dir.write("nhbzoq.ico", *ico);
  testkit::RunOptions options;
  options.timeout = std::chrono::seconds(30);
  const auto listed = testkit::run({"icotool", "-l", path.string()}, options);
  ASSERT_TRUE(listed.ok()) << listed.err;
  // icotool -l prints one line per image in directory order; the expected text is built from
  // ICON_FRAME_SIZES with 1-based indexes.
  std::string expected;
  for (size_t i = 0; i < ICON_FRAME_SIZES.size(); ++i) {
    const uint32_t size = ICON_FRAME_SIZES[i];
    expected += "--icon --index=" + std::to_string(i + 1) + " --width=" + std::to_string(size) +
                " --height=" + std::to_string(size) + " --bit-depth=32 --palette-size=0\n";
  }
  EXPECT_EQ(listed.out, expected);
  // Besides the listing, icotool must print no warnings about the file.
  EXPECT_EQ(listed.err, "");
}

}  // namespace
}  // namespace dizoda
