// Plug-in characters on a real GL context: the sample character loaded from
// its three inputs, posed, bounded and drawn through the slots' entry
// points, seen from the side with an orthographic camera (world x to the
// right, world z up, 250 pixels a unit). Frames go to build/screenshots.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "plugins/character.h"
#include "plugins/plugins.h"
#include "testkit/character_writer.h"
#include "testkit/gl_env.h"
#include "testkit/gl_state.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

using testkit::Rgba;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kPixels = 250, kLeft = -2.56f, kTop = 2.68f;
// blank() compares every pixel with this colour exactly, so it must be a clear colour that reads
// back unchanged.
const Rgba kBackground{0, 0, 76, 255};
// The body texture: 4-bit (12, 3, 3) × 17 with table 0's +2.
const Rgba kBody{206, 53, 53, 255};

// The sample's files in a folder of their own.
struct Files {
  // Each Files value gets its own temporary folder, so tests that overwrite or delete the sample's
  // files do not disturb one another.
  testkit::TempDir dir{"zoq-character"};
  std::string model, bank, textures;
  Files() {
    model = dir.write("body.dff", testkit::character_sample().bytes()).string();
    bank = dir.write("body.ifp", testkit::character_bank(testkit::character_sample_bank())).string();
    // The texture goes into a tex subfolder because the loader is handed that folder and looks for
    // the material's name plus ".pvr" inside it, as the error texts of FailuresNameTheFile show.
    dir.write("tex/body.pvr", testkit::pvr_solid(8, 8, {12, 3, 3}).bytes());
    textures = (dir / "tex").string();
  }
};

// Every draw check starts here, so each frame begins fully cleared with the same projection and
// view; depth testing is off, so draw order alone decides what is seen.
void beginFrame() {
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_DEPTH_TEST);
  glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Left −2.56, right 2.56, bottom −0.2, top 2.68; near −10 and far 10 keep eye z, which is minus
  // world y, between −10 and 10.
  glOrtho(kLeft, kLeft + kWidth / kPixels, kTop - kHeight / kPixels, kTop, -10, 10);
  // Eye x = world x, eye y = world z, looking along world +y.
  const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view);
}

// Turns a world point into a pixel, with the column measured from kLeft and the row measured down
// from kTop; for example at(0, 1.9f) reads column 640, row 195.
Rgba at(float x, float z) { return testkit::gl_read_pixel(int((x - kLeft) * kPixels), int((kTop - z) * kPixels)); }

void saveFrame(const std::string& name) {
  const auto dir = testkit::screenshots_dir();
  // A failed save is a non-fatal expectation, so the checks that follow still run.
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), dir / name));
}

// Reads the whole screen and stops at the first pixel that differs from the background.
bool blank() {
  const testkit::GlImage image = testkit::gl_read_screen();
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!(image.at(x, y) == kBackground)) return false;
  return true;
}

ZoqCharacterPose poseAt(float x, float y, float z) {
  ZoqCharacterPose p{};
  // The size field carries the full struct size; the refusal tests show that a smaller size (52 or
  // 104 bytes) is turned down.
  p.size = sizeof p;
  p.position[0] = x, p.position[1] = y, p.position[2] = z;
  return p;
}

// Loads the sample in its constructor and frees the id in its destructor, so each test gets a
// fresh model.
struct Loaded {
  Files files;
  uint32_t id = 0;
  Loaded() {
    std::string error;
    id = Character_Load(files.model.c_str(), files.bank.c_str(), files.textures.c_str(), &error);
    // EXPECT rather than ASSERT, because a constructor cannot return early; the loader's error
    // text is printed on failure.
    EXPECT_NE(id, 0u) << error;
  }
  ~Loaded() { Character_Free(id); }
};

TEST(CharacterGl, LoadsItsTexture) {
  Loaded c;
  const CharacterModel* m = Character_Find(c.id);
  ASSERT_NE(m, nullptr);
  // After parsing, glTexture is still 0; a non-zero name here means the load uploaded the texture.
  const uint32_t tex = m->materials()[0].glTexture;
  ASSERT_NE(tex, 0u);
  const testkit::GlImage image = testkit::gl_read_texture(tex);
  ASSERT_EQ(image.width, 8);
  ASSERT_EQ(image.height, 8);
  // Both corners of the 8 by 8 solid texture must decode to the same body colour.
  EXPECT_EQ(image.at(0, 0), kBody);
  EXPECT_EQ(image.at(7, 7), kBody);
  Character_Free(c.id);
  EXPECT_EQ(Character_Find(c.id), nullptr);
  // Freeing the model must delete its GL texture as well as forget the id.
  EXPECT_FALSE(glIsTexture(tex));
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(CharacterGl, DrawsThePosedMesh) {
  Loaded c;
  const ZoqCharacterPose pose = poseAt(0, 0, 0);
  // At rest the slab stands from z 0 to 2, x −0.25..0.25.
  beginFrame();
  // Every pixel check assumes the slab at x −0.25..0.25 and z 0..2; at(0.4f, 1.5f) lies outside
  // its width.
  ASSERT_EQ(Character_Draw(c.id, &pose, 1, "bend", 0, 0), 1);
  EXPECT_EQ(at(0, 1.9f), kBody);
  EXPECT_EQ(at(0, 0.1f), kBody);
  EXPECT_EQ(at(0.4f, 1.5f), kBackground);
  saveFrame("character_rest.png");
  // Bent a quarter turn, the top row stands at x 0.5, z 1.25..1.75.
  for (float phase : {1.0f, 1.5f}) {
    beginFrame();
    // Phase 1.5 lies past the one-second clip yet gives the same picture as phase 1, so with the
    // last argument 0 the end pose holds.
    ASSERT_EQ(Character_Draw(c.id, &pose, 1, "bend", phase, 0), 1);
    EXPECT_EQ(at(0, 1.9f), kBackground) << phase;
    EXPECT_EQ(at(0.4f, 1.5f), kBody) << phase;
    // The bottom row stays put through the bend.
    EXPECT_EQ(at(0, 0.1f), kBody) << phase;
  }
  saveFrame("character_bent.png");
  // A negative phase is the first moment; scale 2 doubles the height.
  beginFrame();
  // Scaled by 2 the slab spans x −0.5..0.5 and z 0..4.
  ASSERT_EQ(Character_Draw(c.id, &pose, 2, "bend", -1, 0), 1);
  // z 3.9 would lie above the frame's top at 2.68, so the height check samples at 2.45.
  EXPECT_EQ(at(0, 3.9f * 0.5f + 0.5f), kBody);
  EXPECT_EQ(at(0.4f, 0.5f), kBody);
  // 0.4 lies inside the doubled half-width of 0.5 and 0.6 lies outside it.
  EXPECT_EQ(at(0.6f, 0.5f), kBackground);
  // Moved to x = 1.5: nothing stays at the origin.
  beginFrame();
  const ZoqCharacterPose moved = poseAt(1.5f, 0, 0);
  // Moved to x 1.5, the slab spans x 1.25..1.75.
  ASSERT_EQ(Character_Draw(c.id, &moved, 1, "bend", 0, 0), 1);
  EXPECT_EQ(at(1.5f, 1), kBody);
  EXPECT_EQ(at(0, 1), kBackground);
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(CharacterGl, RefusedDrawsLeaveTheFrameAlone) {
  Loaded c;
  const ZoqCharacterPose pose = poseAt(0, 0, 0);
  ZoqCharacterPose small = pose;
  // 52 bytes is less than the full pose struct.
  small.size = 52;
  // y 40000 lies past the ±32768 range that the attachment refusals in the other test file also
  // use.
  ZoqCharacterPose far = poseAt(0, 40000, 0);
  ZoqCharacterPose nan = poseAt(0, 0, 0);
  nan.heading = NAN;
  struct Case {
    const char* what;
    uint32_t id;
    const ZoqCharacterPose* pose;
    float scale;
    const char* anim;
    float phase;
  };
  // Clip names match case-sensitively, so "Bend" is refused like an unknown name.
  const Case cases[] = {
      {"clip in other case", c.id, &pose, 1, "Bend", 0},
      {"unknown clip", c.id, &pose, 1, "walk", 0},
      {"no clip name", c.id, &pose, 1, nullptr, 0},
      {"unknown id", c.id + 1000, &pose, 1, "bend", 0},
      {"no pose", c.id, nullptr, 1, "bend", 0},
      {"pose of 52 bytes", c.id, &small, 1, "bend", 0},
      {"scale 8.5", c.id, &pose, 8.5f, "bend", 0},
      {"scale 0", c.id, &pose, 0, "bend", 0},
      {"NaN phase", c.id, &pose, 1, "bend", NAN},
      {"position beyond 32768", c.id, &far, 1, "bend", 0},
      {"NaN heading", c.id, &nan, 1, "bend", 0},
  };
  for (const Case& k : cases) {
    beginFrame();
    // Each refused call must return 0 and leave the frame as cleared, even with the last argument
    // 1.
    EXPECT_EQ(Character_Draw(k.id, k.pose, k.scale, k.anim, k.phase, 1), 0) << k.what;
    EXPECT_TRUE(blank()) << k.what;
  }
  saveFrame("character_bad_clip.png");
  beginFrame();
  // The timed entry point refuses the wrong-case name in the same way.
  EXPECT_EQ(Character_DrawAtTime(c.id, &pose, 1, "Bend", 0, 0, 0), 0);
  EXPECT_TRUE(blank());
  // A scale of 8 is accepted, while 8.5 above was refused.
  EXPECT_EQ(Character_Draw(c.id, &pose, 8, "bend", 0, 0), 1);
}

TEST(CharacterGl, GroundedDrawStandsThePosedMeshOnThePoint) {
  Loaded c;
  const ZoqCharacterPose pose = poseAt(0, 0, 0);
  // "rise" at 2 s lifts every vertex by 0.5; the rest ground keeps it up.
  beginFrame();
  // With the last argument 0 the slab, lifted by 0.5, spans z 0.5..2.5, so z 0.4 is empty and 2.4
  // is filled.
  ASSERT_EQ(Character_DrawAtTime(c.id, &pose, 1, "rise", 2, 0, 0), 1);
  EXPECT_EQ(at(0, 0.4f), kBackground);
  EXPECT_EQ(at(0, 2.4f), kBody);
  beginFrame();
  // With the last argument 1 the posed lowest point is put back on z 0: the slab is at z 0..2
  // again.
  ASSERT_EQ(Character_DrawAtTime(c.id, &pose, 1, "rise", 2, 0, 1), 1);
  EXPECT_EQ(at(0, 0.1f), kBody);
  EXPECT_EQ(at(0, 2.1f), kBackground);
  // Looped, 5 s is 1 s into the clip: lifted by 0.25.
  beginFrame();
  // Lifted by 0.25, the slab spans z 0.25..2.25, which the four samples bracket from both sides.
  ASSERT_EQ(Character_DrawAtTime(c.id, &pose, 1, "rise", 5, 1, 0), 1);
  EXPECT_EQ(at(0, 0.2f), kBackground);
  EXPECT_EQ(at(0, 0.3f), kBody);
  EXPECT_EQ(at(0, 2.2f), kBody);
  EXPECT_EQ(at(0, 2.3f), kBackground);
}

TEST(CharacterGl, AttachedDrawPutsThePointOnTheAttachment) {
  Loaded c;
  ZoqCharacterPose pose = poseAt(0, 0, 0);
  // 0x20 is the flag that the unflagged case below clears to get a refusal.
  pose.flags = 0x20;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(pose.attach_rotation, identity, sizeof identity);
  pose.attach_position[0] = 1, pose.attach_position[2] = 0.5f;
  // Point −1: the lowest rest point lands on (1, 0, 0.5).
  beginFrame();
  // The lowest rest point (0, 0, 0) goes to (1, 0, 0.5), so the slab spans x 0.75..1.25 and z
  // 0.5..2.5.
  ASSERT_EQ(Character_DrawAttached(c.id, &pose, 1, "bend", 0, 0, -1), 1);
  EXPECT_EQ(at(1, 0.6f), kBody);
  EXPECT_EQ(at(1, 2.4f), kBody);
  EXPECT_EQ(at(1, 0.4f), kBackground);
  EXPECT_EQ(at(0, 1), kBackground);
  saveFrame("character_attached.png");
  // Without the attachment flag, or with a skewed basis: nothing.
  ZoqCharacterPose unflagged = pose;
  unflagged.flags = 0;
  ZoqCharacterPose skewed = pose;
  // A 0.5 in the first row makes the basis neither unit length nor orthogonal.
  skewed.attach_rotation[1] = 0.5f;
  ZoqCharacterPose shortPose = pose;
  // A pose of 104 bytes is refused by the attached draw.
  shortPose.size = 104;
  for (const ZoqCharacterPose* p : {&unflagged, &skewed, &shortPose}) {
    beginFrame();
    EXPECT_EQ(Character_DrawAttached(c.id, p, 1, "bend", 0, 0, -1), 0);
    EXPECT_TRUE(blank());
  }
}

TEST(CharacterGl, BoundsRecord) {
  Loaded c;
  uint8_t record[32] = {};
  // The record begins with its own size as a uint32, followed by seven floats: min x, y, z, max x,
  // y, z and the clip duration, 4 + 28 = 32 bytes.
  const uint32_t size = 32;
  std::memcpy(record, &size, 4);
  ASSERT_EQ(Character_Bounds(c.id, "bend", 1, record), 1);
  float values[7];
  std::memcpy(values, record + 4, sizeof values);
  // At time 1 the bend is a quarter turn: the top row stands at x 0.5 with z up to 1.75, and the
  // clip lasts 1 s.
  const float want[7] = {-0.25f, 0, 0, 0.5f, 0, 1.75f, 1};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(values[i], want[i], 1e-5f) << i;
  // Too small a record, or an unknown clip: untouched.
  uint8_t small[32] = {31};
  EXPECT_EQ(Character_Bounds(c.id, "bend", 1, small), 0);
  // Byte 4 still being zero shows that the refused call wrote no min x.
  EXPECT_EQ(small[4], 0);
  uint8_t unknown[32] = {32};
  EXPECT_EQ(Character_Bounds(c.id, "Bend", 1, unknown), 0);
  EXPECT_EQ(unknown[4], 0);
  EXPECT_EQ(Character_Bounds(c.id, "bend", 1, nullptr), 0);
}

TEST(CharacterGl, DrawPutsBackTheStateItChanges) {
  Loaded c;
  const ZoqCharacterPose pose = poseAt(0, 0, 0);
  beginFrame();
  // Non-default state is set first, so the draw has something to put back.
  glEnable(GL_LIGHT0);
  glEnable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
  const testkit::GlState before = testkit::gl_state();
  ASSERT_EQ(Character_Draw(c.id, &pose, 1, "bend", 0.5f, 0), 1);
  // The state snapshot taken after the draw must equal the one taken before it.
  EXPECT_EQ(testkit::gl_state(), before);
  // beginFrame resets none of these, so the test undoes them itself for the tests that follow.
  glDisable(GL_LIGHT0);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glColor4f(1, 1, 1, 1);
  EXPECT_EQ(testkit::gl_errors(), "");
}

TEST(CharacterGl, FailuresNameTheFile) {
  Files files;
  // Every texture failure gives this one text: the folder, the file name and a fixed reason.
  const std::string body = files.textures + "/body.pvr: missing or unsupported texture";
  const auto load = [&](std::string* error) {
    return Character_Load(files.model.c_str(), files.bank.c_str(), files.textures.c_str(), error);
  };
  testkit::PvrFile wrongFormat = testkit::pvr_solid(8, 8, {1, 1, 1});
  // 0x35 is a format the decoder refuses.
  wrongFormat.format = 0x35;
  testkit::PvrFile tall = testkit::pvr_solid(4, 4, {1, 1, 1});
  // A height of 4096 lies past the size the decoder accepts.
  tall.height = 4096;
  testkit::PvrFile badBlock = testkit::pvr_solid(4, 4, {1, 1, 1});
  // A base of 31 with a difference of +1 overflows the five-bit range, so this differential block
  // cannot decode.
  const auto block = testkit::etc1_differential({31, 0, 0}, {1, 0, 0}, 0, 0, false, {});
  badBlock.blocks.assign(block.begin(), block.end());
  // Failed loads must not add models, so the count is compared at the end.
  const size_t before = Character_Count();
  for (const testkit::PvrFile* f : {&wrongFormat, &tall, &badBlock}) {
    files.dir.write("tex/body.pvr", f->bytes());
    std::string error;
    EXPECT_EQ(load(&error), 0u);
    EXPECT_EQ(error, body);
  }
  // A texture that is missing entirely gives the same text as one that is unsupported.
  std::filesystem::remove(files.dir / "tex/body.pvr");
  std::string error;
  EXPECT_EQ(load(&error), 0u);
  EXPECT_EQ(error, body);
  EXPECT_EQ(Character_Count(), before);

  // The second material's texture fails: the first one's is deleted again.
  testkit::CharacterFile twoMaterials = testkit::character_sample();
  twoMaterials.textures = {"body", "face"};
  files.dir.write("body.dff", twoMaterials.bytes());
  files.dir.write("tex/body.pvr", testkit::pvr_solid(4, 4, {1, 1, 1}).bytes());
  CharacterModel model;
  EXPECT_FALSE(model.load(files.model, files.bank, files.textures, &error));
  EXPECT_EQ(error, files.textures + "/face.pvr: missing or unsupported texture");
  // The first material's texture is deleted and its name set back to 0 when the load fails.
  EXPECT_EQ(model.materials()[0].glTexture, 0u);
  EXPECT_EQ(load(&error), 0u);
  EXPECT_EQ(Character_Count(), before);
  // A model file that fails gives its own text, after the files read; a
  // file that is not there says so.
  files.dir.write("body.dff", std::string_view("nothing"));
  EXPECT_EQ(load(&error), 0u);
  EXPECT_EQ(error, files.model + " with " + files.bank + ": truncated character resource");
  std::filesystem::remove(files.bank);
  EXPECT_EQ(load(&error), 0u);
  // With the bank gone, the text names the bank file and says it is missing.
  EXPECT_EQ(error, files.bank + ": missing");
}

TEST(CharacterGl, TwoMaterialsOfOneTextureGetTwoTextures) {
  Files files;
  testkit::CharacterFile twice = testkit::character_sample();
  // "BODY" is lowercased to the same name, yet each material must still get its own GL texture.
  twice.textures = {"body", "BODY"};
  files.dir.write("body.dff", twice.bytes());
  std::string error;
  const uint32_t id = Character_Load(files.model.c_str(), files.bank.c_str(), files.textures.c_str(), &error);
  ASSERT_NE(id, 0u) << error;
  const auto& materials = Character_Find(id)->materials();
  ASSERT_EQ(materials.size(), 2u);
  EXPECT_NE(materials[0].glTexture, 0u);
  EXPECT_NE(materials[1].glTexture, 0u);
  EXPECT_NE(materials[0].glTexture, materials[1].glTexture);
  Character_Free(id);
}

TEST(CharacterGl, AtMost128ModelsAndIdsAreNotReused) {
  Files files;
  const auto load = [&](const std::string& model, std::string* error) {
    return Character_Load(model.c_str(), files.bank.c_str(), files.textures.c_str(), error);
  };
  std::string error;
  // A null model path or a null texture folder gives 0 and leaves the error text empty.
  EXPECT_EQ(Character_Load(nullptr, files.bank.c_str(), files.textures.c_str(), &error), 0u);
  EXPECT_EQ(Character_Load(files.model.c_str(), files.bank.c_str(), nullptr, &error), 0u);
  EXPECT_EQ(error, "");
  std::vector<uint32_t> ids;
  // Fills every free slot, whatever earlier tests left loaded; each new id must be larger than the
  // last.
  while (Character_Count() < kMaxCharacterModels) {
    const uint32_t id = load(files.model, &error);
    ASSERT_NE(id, 0u) << error;
    if (!ids.empty()) { EXPECT_GT(id, ids.back()); }
    ids.push_back(id);
  }
  // The 129th reads no file: a missing one gives no error text.
  EXPECT_EQ(load((files.dir / "missing.dff").string(), &error), 0u);
  EXPECT_EQ(error, "");
  // Freeing one model opens a slot, but the next id is one past the highest issued rather than id
  // 5 again.
  Character_Free(ids[5]);
  EXPECT_EQ(Character_Find(ids[5]), nullptr);
  const uint32_t next = load(files.model, &error);
  EXPECT_EQ(next, ids.back() + 1);
  Character_Free(next);
  // FreeAll empties the list without resetting the id counter.
  Character_FreeAll();
  EXPECT_EQ(Character_Count(), 0u);
  // Ids go on counting after everything is freed.
  const uint32_t after = load(files.model, &error);
  EXPECT_EQ(after, next + 1);
  Character_Free(after);
}

// What plug-ins reach through the host table: a load, its bounds and a
// draw; a failed load logged after "character: "; no load or free while a
// character hook runs (the hook may be drawing from the list); the models
// freed when the plug-ins shut down.
struct HookCalls {
  const ZoqHostApi* table;
  const Files* files;
  uint32_t model;
  // Starts at 1, so a refused load inside the hook shows as 0.
  uint32_t loadedInside = 1;
};

// Tries a load and a free from inside the hook; both must be refused and logged, and the model
// named by calls.model must survive.
int loadAndFreeInsideTheHook(const ZoqCharacterPose*, void* user) {
  auto& calls = *static_cast<HookCalls*>(user);
  const Files& f = *calls.files;
  calls.loadedInside = calls.table->character_load(f.model.c_str(), f.bank.c_str(), f.textures.c_str());
  calls.table->character_free(calls.model);
  return 0;
}

TEST(CharacterGl, TheHostTableServesThePlugIns) {
  Files files;
  testkit::TempDir mods{"zoq-character-mods"};
  // The empty mods folder receives log.txt, which the checks below read.
  Plugins_Init(mods.path().string());
  const ZoqHostApi* t = Plugins_HostApi();

  const uint32_t id = t->character_load(files.model.c_str(), files.bank.c_str(), files.textures.c_str());
  ASSERT_NE(id, 0u);
  ZoqCharacterBounds bounds{};
  bounds.size = sizeof bounds;
  EXPECT_EQ(t->character_bounds(id, "bend", 0, &bounds), 1);
  // The bounds call leaves the size field at 32.
  EXPECT_EQ(bounds.size, 32u);
  ZoqCharacterPose pose{};
  pose.size = sizeof pose;
  beginFrame();
  EXPECT_EQ(t->character_draw(id, &pose, 1, "bend", 0, 0), 1);
  EXPECT_EQ(t->character_draw(id, &pose, 1, "no such clip", 0, 0), 0);

  const std::string missing = (files.dir / "missing.dff").string();
  EXPECT_EQ(t->character_load(missing.c_str(), files.bank.c_str(), files.textures.c_str()), 0u);
  // A failed load through the table is logged as "character: " followed by the loader's error
  // text.
  EXPECT_NE(testkit::read_text(mods / "log.txt").find("character: " + missing + ": missing\n"), std::string::npos);

  HookCalls calls{t, &files, id};
  t->on_character(loadAndFreeInsideTheHook, &calls);
  // Runs the registered hook once with the pose.
  Plugins_RenderCharacter(pose);
  EXPECT_EQ(calls.loadedInside, 0u);
  EXPECT_NE(Character_Find(id), nullptr);
  const std::string log = testkit::read_text(mods / "log.txt");
  EXPECT_NE(log.find("\ncharacter_load refused inside a character hook\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\ncharacter_free refused inside a character hook\n"), std::string::npos) << log;

  // Shutting the plug-ins down frees every model, including the one loaded through the table.
  Plugins_Shutdown();
  EXPECT_EQ(Character_Find(id), nullptr);
  EXPECT_EQ(Character_Count(), 0u);
}

}  // namespace
