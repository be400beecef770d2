// Texture entries and dxt.bin records become GL textures whose level 0 reads
// back as the data says; failed loads leave no texture behind.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/dxtbin.h"
#include "engine/pak.h"
#include "engine/pvrtc.h"
#include "engine/texload.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/pak_writer.h"
#include "testkit/texture_writer.h"

namespace {

using testkit::Bytes;
using testkit::GlImage;
using testkit::Rgba;

// Level 0 of a texture as it draws, rows in stored order. GL reads luminance
// back in the red channel only; drawn, it fills red, green and blue.
GlImage read_texture(GLuint tex) {
  GlImage image;
  glBindTexture(GL_TEXTURE_2D, tex);
  // Level 0's own size sizes the buffer, so no size is assumed from the entry.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
  image.rgba.resize(size_t(image.width) * image.height * 4);
  // Rows are packed with no padding whatever alignment earlier code left set.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  GLint luminance_bits = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &luminance_bits);
  // Luminance textures read back with red alone filled; copying red into green and blue makes them
  // compare like the grey pixels they draw as.
  if (luminance_bits > 0)
    for (size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i + 1] = image.rgba[i + 2] = image.rgba[i];
  return image;
}

// Texture names in use, for checking that a failed load made none.
int live_textures() {
  int n = 0;
  // Counts only names 1 to 4096 that glIsTexture reports; enough to see one extra or leaked
  // texture in these tests.
  for (GLuint name = 1; name <= 4096; ++name) n += glIsTexture(name) ? 1 : 0;
  return n;
}

Bytes u16s(std::initializer_list<uint16_t> values) {
  testkit::ByteWriter w;
  for (uint16_t v : values) w.u16(v);
  return w.take();
}

// Encodes RGBA rows of stride w * 4 into memory; stb hands the PNG over in chunks, which the
// callback appends to out in order.
Bytes png(int w, int h, const Bytes& rgba) {
  Bytes out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* bytes = static_cast<Bytes*>(ctx);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// 2-bit indices: value(x, y) for each pixel of a 4x4 block.
uint32_t indices(const std::function<uint32_t(int, int)>& value, int bits = 2) {
  // Pixel (0, 0) takes the lowest bits. For halves (x < 2 gives 0, else 1) each row is 0x50, so
  // the block is 0x50505050.
  uint32_t out = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) out |= value(x, y) << (bits * (y * 4 + x));
  return out;
}

// As indices but in 64 bits, for DXT3's 4-bit alpha (64 bits in all) and DXT5's 3-bit indices (48
// bits).
uint64_t wide_indices(const std::function<uint64_t(int, int)>& value, int bits) {
  uint64_t out = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) out |= value(x, y) << (bits * (y * 4 + x));
  return out;
}

// Each 565 constant fills one channel, which expands to 255 and the others to 0.
constexpr uint16_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F;
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

Rgba grey(int v, int a = 255) { return Rgba{uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(a)}; }

struct FormatCase {
  const char* name;
  Bytes entry;
  int width, height;  // of the texture made
  std::function<Rgba(int, int)> pixel;
};

std::vector<FormatCase> format_cases() {
  using testkit::texture_entry;
  std::vector<FormatCase> cases;
  // Values step by 50 from 0, except the sixth, which is 255 rather than 250.
  cases.push_back({"Luminance", texture_entry(3, 2, GL_LUMINANCE, Bytes{0, 50, 100, 150, 200, 255}), 3, 2,
                   [](int x, int y) { return grey((y * 3 + x) * 50 + (y * 3 + x == 5 ? 5 : 0)); }});
  cases.push_back({"LuminanceAlpha", texture_entry(3, 1, GL_LUMINANCE_ALPHA, Bytes{10, 20, 30, 40, 50, 60}), 3, 1,
                   [](int x, int) { return grey(10 + 20 * x, 20 + 20 * x); }});
  // 0x1234 has nibbles 1, 2, 3, 4; each times 17 gives 17, 34, 51, 68. 0xF00F gives 255, 0, 0,
  // 255.
  cases.push_back({"Rgba4444", texture_entry(2, 1, GL_UNSIGNED_SHORT_4_4_4_4, u16s({0x1234, 0xF00F})), 2, 1,
                   [](int x, int) { return x == 0 ? Rgba{17, 34, 51, 68} : Rgba{255, 0, 0, 255}; }});
  // 0xF801: red 31 and alpha bit 1, so opaque red. 0x07C0: green bits 10-6 all set, alpha bit 0,
  // so transparent green.
  cases.push_back({"Rgba5551", texture_entry(2, 1, GL_UNSIGNED_SHORT_5_5_5_1, u16s({0xF801, 0x07C0})), 2, 1,
                   [](int x, int) { return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 0}; }});
  // Rows of 6 bytes: only an unpack alignment of 1 keeps the second row.
  cases.push_back({"Rgb565", texture_entry(3, 2, GL_UNSIGNED_SHORT_5_6_5,
                                           u16s({kRed565, kGreen565, kBlue565, 0xFFFF, 0x0000, kBlue565})),
                   3, 2, [](int x, int y) {
                     const Rgba row[2][3] = {{kRed, kGreen, kBlue}, {grey(255), grey(0), kBlue}};
                     return row[y][x];
                   }});
  // Left half colour 0, right half colour 1.
  const uint32_t halves = indices([](int x, int) { return x < 2 ? 0u : 1u; });
  // Index 0 picks colour 0 (red) and index 1 colour 1 (blue), so left half red, right half blue.
  cases.push_back({"Dxt1", texture_entry(4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, testkit::dxt1_block(kRed565, kBlue565, halves)),
                   4, 4, [](int x, int) { return x < 2 ? kRed : kBlue; }});
  // Colour 0 below colour 1: index 3 is transparent black.
  const uint32_t punch = indices([](int x, int) { return x < 2 ? 0u : 3u; });
  // The RGBA DXT1 format is used so that index 3's alpha of 0 reads back.
  cases.push_back({"Dxt1Alpha",
                   texture_entry(4, 4, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, testkit::dxt1_block(kBlue565, kRed565, punch)),
                   4, 4, [](int x, int) { return x < 2 ? kBlue : Rgba{0, 0, 0, 0}; }});
  // Each pixel's 4-bit alpha is its position 0 to 15; times 17 it spans 0 to 255.
  const uint64_t ramp = wide_indices([](int x, int y) { return uint64_t(y * 4 + x); }, 4);
  cases.push_back({"Dxt3", texture_entry(4, 4, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, testkit::dxt3_block(ramp, kGreen565, 0, 0)),
                   4, 4, [](int x, int y) { return Rgba{0, 255, 0, uint8_t(17 * (y * 4 + x))}; }});
  // Index 0 picks alpha 0 (200), index 1 alpha 1 (50).
  const uint64_t levels = wide_indices([](int x, int) { return x < 2 ? 0u : 1u; }, 3);
  cases.push_back({"Dxt5",
                   texture_entry(4, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, testkit::dxt5_block(200, 50, levels, kGreen565, 0, 0)),
                   4, 4, [](int x, int) { return Rgba{0, 255, 0, uint8_t(x < 2 ? 200 : 50)}; }});
  // 5x3 covers two blocks; the stated length reaches past the entry's end and
  // the entry carries page padding: exactly the two blocks are uploaded.
  cases.push_back({"Dxt1PartialBlocks",
                   concat({texture_entry(5, 3, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
                                         concat({testkit::dxt1_block(kRed565, 0, 0), testkit::dxt1_block(kBlue565, 0, 0)}),
                                         100000),
                           Bytes(64, 0xEE)}),
                   5, 3, [](int x, int) { return x < 4 ? kRed : kBlue; }});

  // PVRTC: black colour A, white colour B. At 4 bpp every value is 2
  // (weight 5); at 2 bpp rows 0-1 have weight 0 and rows 2-3 weight 8.
  const auto pvrtc = [](int blocks, uint32_t modulation) {
    // The same block is repeated: 8x8 at 4 bpp is 2x2 blocks of 4x4, 16x8 at 2 bpp 2x2 blocks of
    // 8x4, four blocks either way.
    Bytes data;
    for (int i = 0; i < blocks; ++i)
      data = concat({data, testkit::pvrtc_block({modulation, testkit::pvrtc_opaque_a(0, 0, 0),
                                                 testkit::pvrtc_opaque_b(31, 31, 31)})});
    return data;
  };
  // Weight 5 of 8 between black and white: 255 * 5 / 8 = 159.375, which reads back as 159.
  for (uint16_t format : {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG})
    cases.push_back({format == GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG ? "Pvrtc4Rgb" : "Pvrtc4Rgba",
                     texture_entry(8, 8, format, pvrtc(4, 0xAAAAAAAA)), 8, 8, [](int, int) { return grey(159); }});
  // 0xFFFF0000 clears bits 0-15 (rows 0-1) and sets bits 16-31 (rows 2-3); y % 4 repeats that in
  // each block row.
  for (uint16_t format : {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG})
    cases.push_back({format == GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG ? "Pvrtc2Rgb" : "Pvrtc2Rgba",
                     texture_entry(16, 8, format, pvrtc(4, 0xFFFF0000)), 16, 8,
                     [](int, int y) { return grey((y % 4) < 2 ? 0 : 255); }});

  // Alphas 255, 128, 0, 40, 80, 120 check that alpha comes back as stored alongside the colour.
  const Bytes pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  // The header's size is not the picture's; the stated length is larger than
  // the entry.
  cases.push_back({"Png", texture_entry(1, 1, testkit::kTexturePng, png(3, 2, pixels), 0xFFFFFFFF), 3, 2,
                   [pixels](int x, int y) {
                     const uint8_t* p = &pixels[size_t(y * 3 + x) * 4];
                     return Rgba{p[0], p[1], p[2], p[3]};
                   }});
  return cases;
}

class TextureFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TextureFormats, ReadBackAsStored) {
  // The DXT cases need the S3TC extension; without it the test stops rather than reporting each
  // format as broken.
  ASSERT_TRUE(epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"));
  const FormatCase& c = GetParam();
  TexInfo info;
  ASSERT_TRUE(TextureLoader::loadEntry(c.entry, &info));
  EXPECT_NE(info.tex, 0u);
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  // The header's bytes 4 and 5 hold the format, low byte first.
  EXPECT_EQ(info.format, uint16_t(c.entry[4] | c.entry[5] << 8));
  EXPECT_FALSE(info.fromDxt);

  const GlImage image = read_texture(info.tex);
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) EXPECT_EQ(image.at(x, y), c.pixel(x, y)) << x << "," << y;
  // gl_errors gives an empty string when GL reported no error during the load and read-back.
  EXPECT_EQ(testkit::gl_errors(), "");
  glDeleteTextures(1, &info.tex);
}

INSTANTIATE_TEST_SUITE_P(Entries, TextureFormats, ::testing::ValuesIn(format_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NewTex, MakesOneLevelLinearRepeatingTexture) {
  // Alignment is set to 4 first, so reading 1 afterwards shows newTex set it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const GLuint tex = newTex();
  GLint bound = 0, alignment = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(GLuint(bound), tex);
  EXPECT_EQ(alignment, 1);
  // Max level 0 makes the single level a complete texture with no mipmaps, so linear filtering
  // samples it directly.
  const std::pair<GLenum, GLint> params[] = {{GL_TEXTURE_MIN_FILTER, GL_LINEAR}, {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                                             {GL_TEXTURE_WRAP_S, GL_REPEAT},     {GL_TEXTURE_WRAP_T, GL_REPEAT},
                                             {GL_TEXTURE_MAX_LEVEL, 0}};
  for (const auto& [name, want] : params) {
    GLint got = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &got);
    EXPECT_EQ(got, want) << std::hex << name;
  }
  glDeleteTextures(1, &tex);
}

struct SizeCase {
  const char* name;
  Bytes entry;
  bool loads;
};

// Fills the payload with 0x5A; stated, when given, overrides the length in the entry's header.
Bytes sized(uint16_t w, uint16_t h, uint16_t format, size_t payload, std::optional<uint32_t> stated = std::nullopt) {
  return testkit::texture_entry(w, h, format, Bytes(payload, 0x5A), stated);
}

std::vector<SizeCase> size_cases() {
  const Bytes good_png = png(2, 2, Bytes(16, 200));
  // The stated length stops 20 bytes short of the PNG, so its decoder sees a truncated file.
  Bytes cut_png = testkit::texture_entry(2, 2, testkit::kTexturePng, good_png, uint32_t(good_png.size() - 20));
  // Uncompressed sizes are width * height * bytes per pixel: 5x3 luminance needs 15 bytes,
  // two-byte formats 30. Block formats round up: 5x5 DXT1 is 2x2 blocks of 8, so 32; 8x4 DXT5 is 2
  // blocks of 16. PVRTC uses PVRTC_DataSize: 8x8 at 4 bpp is 32, 16x8 at 2 bpp is 32. Sides of 0
  // or over 4096 are refused.
  return {
      {"Luminance", sized(5, 3, GL_LUMINANCE, 15), true},
      {"LuminanceShort", sized(5, 3, GL_LUMINANCE, 14), false},
      {"LuminanceAlphaShort", sized(5, 3, GL_LUMINANCE_ALPHA, 29), false},
      {"Rgba4444Short", sized(5, 3, GL_UNSIGNED_SHORT_4_4_4_4, 29), false},
      {"Rgba5551Short", sized(5, 3, GL_UNSIGNED_SHORT_5_5_5_1, 29), false},
      {"Rgb565", sized(5, 3, GL_UNSIGNED_SHORT_5_6_5, 30), true},
      {"Rgb565Short", sized(5, 3, GL_UNSIGNED_SHORT_5_6_5, 29), false},
      {"Width0", sized(0, 4, GL_LUMINANCE, 16), false},
      {"Height0", sized(4, 0, GL_LUMINANCE, 16), false},
      {"Width4097", sized(4097, 1, GL_LUMINANCE, 4097), false},
      {"Height4097", sized(1, 4097, GL_LUMINANCE, 4097), false},
      {"Width4096", sized(4096, 1, GL_LUMINANCE, 4096), true},
      {"Height4096", sized(1, 4096, GL_LUMINANCE, 4096), true},
      {"UnknownFormat", sized(4, 4, GL_RGBA, 64), false},
      {"HeaderOnlyPart", Bytes(11, 0), false},
      {"Pvrtc4", sized(8, 8, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 32), true},
      {"Pvrtc4Short", sized(8, 8, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 31), false},
      {"Pvrtc2", sized(16, 8, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 32), true},
      {"Pvrtc2Short", sized(16, 8, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 31), false},
      // Below one block: the size rule asks for 2 bytes, the block needs 8,
      // which only the entry's padding can give.
      {"Pvrtc4TinyWithPadding", sized(2, 2, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 8), true},
      {"Pvrtc4TinyWithoutPadding", sized(2, 2, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 7), false},
      {"Pvrtc4NotPowerOfTwo", sized(12, 12, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, PVRTC_DataSize(12, 12, false)), true},
      {"Pvrtc4NotPowerOfTwoOrderShort",
       sized(12, 12, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, PVRTC_DataSize(12, 12, false) - 1), false},
      {"Dxt1", sized(4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8), true},
      {"Dxt1Short", sized(4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 7), false},
      {"Dxt1StatedShort", sized(4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 100, 7), false},
      {"Dxt1PartialBlocksShort", sized(5, 5, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 31), false},
      {"Dxt3Short", sized(4, 4, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 15), false},
      {"Dxt5", sized(8, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 32), true},
      {"Dxt5Short", sized(8, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 31), false},
      {"PngCorrupt", sized(2, 2, testkit::kTexturePng, 64), false},
      {"PngCutByStatedLength", cut_png, false},
  };
}

class TextureSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TextureSizes, LoadOnlyWithEnoughData) {
  const SizeCase& c = GetParam();
  const int before = live_textures();
  // The info starts with marker values so that a failed load can be seen to leave it untouched.
  TexInfo info{12345, 1, 2, 3, true};
  const bool loaded = TextureLoader::loadEntry(c.entry, &info);
  EXPECT_EQ(loaded, c.loads);
  if (loaded) {
    // A successful load makes exactly one texture, which the test deletes.
    EXPECT_EQ(live_textures(), before + 1);
    glDeleteTextures(1, &info.tex);
  } else {
    EXPECT_EQ(live_textures(), before) << "a failed load leaves no texture";
    EXPECT_EQ(info.tex, 12345u) << "a failed load leaves the info alone";
  }
  EXPECT_EQ(testkit::gl_errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Entries, TextureSizes, ::testing::ValuesIn(size_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// game.pak and dxt.bin side by side: dxt.bin wins per id, and a dxt.bin
// texture that cannot be made falls back to the entry.
class TextureSources : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::PakWriter pak;
    // Entry 0 is the directory, so the four luminance entries are ids 1 to 4, with levels 10, 20,
    // 30 and 40.
    pak.add(Bytes(56, 0));  // the directory
    for (uint8_t level : {10, 20, 30, 40}) pak.add(testkit::texture_entry(4, 4, GL_LUMINANCE, Bytes(16, level)));
    testkit::add_pak(folder_, std::move(pak));

    const uint32_t red = 0;  // every index 0: colour 0
    testkit::DxtBinWriter dxt;
    dxt.add(1, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, testkit::dxt1_block(kRed565, 0, red));
    // 4x2 DXT1: a payload of 4 bytes, half a block.
    dxt.add(3, 4, 2, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, Bytes(4, 0));
    // A format that GL does not take as a compressed one.
    dxt.add(4, 4, 4, GL_RGBA, Bytes(8, 0));
    // Both alpha values are 255 and every index 0, so id 5 is opaque green.
    dxt.add(5, 4, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, testkit::dxt5_block(255, 255, 0, kGreen565, 0, 0));
    folder_.loose("dxt.bin", dxt.bytes());
    folder_.write();
    ASSERT_TRUE(pak_.open(folder_.dir() + "/game.pak"));
    ASSERT_TRUE(dxt_.open(folder_.dir() + "/dxt.bin"));
  }

  // The texture's pixel (0, 0), or nothing when the load fails.
  std::optional<std::pair<TexInfo, Rgba>> load(const TextureLoader& loader, int id) {
    const int before = live_textures();
    TexInfo info;
    if (!loader.load(id, &info)) {
      EXPECT_EQ(live_textures(), before) << "id " << id;
      EXPECT_EQ(testkit::gl_errors(), "");
      return std::nullopt;
    }
    const Rgba px = read_texture(info.tex).at(0, 0);
    glDeleteTextures(1, &info.tex);
    EXPECT_EQ(testkit::gl_errors(), "");
    return std::pair{info, px};
  }

  testkit::DataFolder folder_;
  Pak pak_;
  DxtBin dxt_;
};

TEST_F(TextureSources, DxtBinTakesPrecedencePerId) {
  const TextureLoader loader(&pak_, &dxt_);
  struct Want {
    int id;
    std::optional<Rgba> pixel;
    bool fromDxt;
  };
  const Want wants[] = {
      {1, kRed, true},        // in both: dxt.bin
      {2, grey(20), false},   // only in game.pak
      {3, grey(30), false},   // dxt.bin payload shorter than its block
      {4, grey(40), false},   // dxt.bin format that GL refuses
      {5, kGreen, true},      // only in dxt.bin
      {6, std::nullopt, false},
      {-1, std::nullopt, false},
      {8192, std::nullopt, false},
  };
  for (const Want& want : wants) {
    SCOPED_TRACE("id " + std::to_string(want.id));
    const auto got = load(loader, want.id);
    ASSERT_EQ(got.has_value(), want.pixel.has_value());
    if (!got) continue;
    EXPECT_EQ(got->second, *want.pixel);
    EXPECT_EQ(got->first.fromDxt, want.fromDxt);
    // Textures from dxt.bin keep their record's format; every fallback is a game.pak entry, which
    // here is always GL_LUMINANCE.
    EXPECT_EQ(got->first.format, want.fromDxt ? (want.id == 1 ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT
                                                                : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)
                                              : GL_LUMINANCE);
  }
}

TEST_F(TextureSources, EitherSourceMayBeMissing) {
  // With no dxt.bin, id 1 comes from game.pak (level 10); with no game.pak, from dxt.bin (red),
  // and id 2, only in game.pak, fails.
  EXPECT_EQ(load(TextureLoader(&pak_, nullptr), 1)->second, grey(10));
  EXPECT_EQ(load(TextureLoader(nullptr, &dxt_), 1)->second, kRed);
  EXPECT_FALSE(load(TextureLoader(nullptr, &dxt_), 2));
  EXPECT_FALSE(load(TextureLoader(), 1));

  DxtBin unopened;
  // A DxtBin that was never opened counts as missing, and game.pak is used.
  EXPECT_EQ(load(TextureLoader(&pak_, &unopened), 1)->second, grey(10));
}

TEST_F(TextureSources, RefusedDxtRecordMakesNoTexture) {
  DxtTexture t;
  // The record is found, so the refusal below comes from loadDxt itself: GL does not take GL_RGBA
  // as a compressed format.
  ASSERT_TRUE(dxt_.get(4, t));
  const int before = live_textures();
  TexInfo info;
  EXPECT_FALSE(TextureLoader::loadDxt(t, &info));
  EXPECT_EQ(live_textures(), before);
  EXPECT_EQ(testkit::gl_errors(), "");
}

}  // namespace
