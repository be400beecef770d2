// The texture cache and the texture overrides of mods. Compositing draws into
// a framebuffer object with the fixed-function pipeline and copies the result
// back into the base texture; every call saves the GL state it touches and
// puts it back, because mods call in from the middle of the game's frame.
#include "engine/assets.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "engine/datafile.h"
#include "engine/filewrite.h"
#include "engine/le.h"

namespace {

// The texture binding of the active unit and the client pixel-store state
// (pack and unpack alignment and the rest). A texture deleted meanwhile is
// not bound again: binding a freed name would make a new, empty texture.
class TextureScope {
 public:
  // The pushed pixel-store state undoes any glPixelStorei made inside the scope, such as the
  // unpack alignment in composite.
  TextureScope() {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding_);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  }
  ~TextureScope() {
    glPopClientAttrib();
    const GLuint name = GLuint(binding_);
    glBindTexture(GL_TEXTURE_2D, name != 0 && glIsTexture(name) ? name : 0);
  }
  TextureScope(const TextureScope&) = delete;
  TextureScope& operator=(const TextureScope&) = delete;

 private:
  GLint binding_ = 0;
};

// Everything a compositing pass changes besides the texture binding: the
// framebuffer bindings, the program, every attribute group and both matrices.
// Sets up the unit-square projection that the pass draws in.
class CompositeScope {
 public:
  CompositeScope() {
    // Framebuffer bindings and the program are not on the attribute stack, so they are read here
    // and set back by hand.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Maps the unit square onto the viewport, so quad coordinates are fractions of the target:
    // (0.5, 0.5) is its centre.
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glUseProgram(0);
  }
  ~CompositeScope() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo_));
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // Popped after the matrices: the attribute stack also holds the matrix mode, so the caller's
    // mode is restored last.
    glPopAttrib();
    glUseProgram(GLuint(program_));
  }
  CompositeScope(const CompositeScope&) = delete;
  CompositeScope& operator=(const CompositeScope&) = delete;

 private:
  GLint drawFbo_ = 0, readFbo_ = 0, program_ = 0;
};

GLuint nearestTexture(int w, int h, const void* pixels) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  // The new texture stays bound; composite sets the PNG texture's wrap modes relying on that.
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Null pixels only allocate storage, as for the work texture.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return tex;
}

// Level-0 size of the texture bound to GL_TEXTURE_2D.
std::pair<int, int> boundSize() {
  GLint w = 0, h = 0;
  // Both stay 0 when level 0 holds no image.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  return {w, h};
}

void quad(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(x0, y0);
  glTexCoord2f(1, 0), glVertex2f(x1, y0);
  glTexCoord2f(1, 1), glVertex2f(x1, y1);
  glTexCoord2f(0, 1), glVertex2f(x0, y1);
  glEnd();
}

bool anyTranslucent(const RgbaPicture& png) {
  // Alpha is every fourth byte from index 3; a single alpha below 255 makes the picture
  // translucent.
  const size_t n = size_t(png.width) * png.height * 4;
  for (size_t i = 3; i < n; i += 4)
    if (png.pixels.get()[i] < 255) return true;
  return false;
}

void readSpriteTable(Pak& pak, PakSlot slot, size_t count, int& texture, std::vector<AssetCache::Rect>& rects) {
  std::vector<uint8_t> bytes;
  // Entry layout: a little-endian texture id in the first two of four header bytes, then count
  // records of four little-endian 16-bit values; 26 effect sprites need 4 + 208 = 212 bytes. A
  // short or unreadable entry leaves the texture at -1 and the rects empty, so sprite() fails.
  if (!Pak_ReadDirectoryEntry(pak, slot, kPakDirectoryMin, bytes) || bytes.size() < 4 + 8 * count) return;
  texture = le16(bytes.data());
  rects.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &bytes[4 + 8 * i];
    rects[i] = {le16(p), le16(p + 2), le16(p + 4), le16(p + 6)};
  }
}

bool sprite(const std::vector<AssetCache::Rect>& rects, int sheet, int i, bool outsideGivesFirst, int& texture,
            uint16_t rect[4]) {
  // A negative sheet or an empty table means the table never loaded.
  if (sheet < 0 || rects.empty()) return false;
  if (i < 0 || size_t(i) >= rects.size()) {
    if (!outsideGivesFirst) return false;
    i = 0;
  }
  texture = sheet;
  std::copy(rects[i].begin(), rects[i].end(), rect);
  return true;
}

}  // namespace

bool AssetCache::open(const std::string& dataDir) {
  // Any failure below leaves open_ false, so a later call runs every step again.
  if (open_) return true;
  const std::string tables = dataDir + "/render_tables.bin";
  if (!renderTables_.load(tables)) {
    std::fprintf(stderr, "render_tables.bin missing or invalid: port the game again with the Dizoda\n");
    Data_ReportProblem(tables, Data_ContentProblem(tables, RenderTables::kFileSize, RenderTables::kMagic));
    return false;
  }
  const std::string pak = dataDir + "/game.pak";
  if (!pak_.open(pak)) {
    Data_ReportProblem(pak, Pak_Problem(pak));
    return false;
  }
  readSpriteTable(pak_, PakSlot::EffectSprites, kEffectSprites, effectTexture_, effectRects_);
  readSpriteTable(pak_, PakSlot::PickupSprites, kPickupSprites, pickupTexture_, pickupRects_);
  // dxt.bin is optional; without it the loader gets null.
  const bool haveDxt = dxt_.open(dataDir + "/dxt.bin");
  loader_ = TextureLoader(&pak_, haveDxt ? &dxt_ : nullptr);
  open_ = true;
  return true;
}

uint32_t AssetCache::texture(int id) {
  // Zero answers are cached too, so a missing id reaches the loader once until restoreTexture
  // erases it.
  if (auto it = cache_.find(id); it != cache_.end()) return it->second;
  uint32_t name = 0;
  if (open_) {
    // The loader binds what it makes; the scope puts the caller's binding back.
    TextureScope scope;
    TexInfo info;
    if (loader_.load(id, &info)) name = info.tex;
  }
  cache_[id] = name;
  return name;
}

bool AssetCache::textureSize(int id, int* w, int* h) {
  auto it = sizes_.find(id);
  if (it == sizes_.end()) {
    // Called before the scope below opens, since texture() opens its own.
    const GLuint tex = texture(id);
    if (tex == 0) return false;
    TextureScope scope;
    glBindTexture(GL_TEXTURE_2D, tex);
    // Kept until a composite or override changes the texture and erases it.
    it = sizes_.emplace(id, boundSize()).first;
  }
  *w = it->second.first;
  *h = it->second.second;
  // A texture with an empty level 0 writes sizes of 0 and returns false.
  return *w > 0 && *h > 0;
}

int AssetCache::textureIdLimit() const { return open_ ? int(pak_.count) : 0; }

bool AssetCache::effectSprite(int i, int& texture, uint16_t rect[4]) const {
  return sprite(effectRects_, effectTexture_, i, true, texture, rect);
}

bool AssetCache::pickupSprite(int i, int& texture, uint16_t rect[4]) const {
  return sprite(pickupRects_, pickupTexture_, i, false, texture, rect);
}

bool AssetCache::exportTexturePNG(int id, const std::string& path) {
  // patched_ holds composited ids, and the fresh load below would give the base without the
  // composite.
  if (patched_.contains(id) || !open_) return false;
  TextureScope scope;
  TexInfo info;
  // A fresh load rather than the cached name, so the cache keeps its texture while this copy is
  // deleted below.
  if (!loader_.load(id, &info) || info.tex == 0) return false;
  GLuint tex = info.tex;
  glBindTexture(GL_TEXTURE_2D, tex);
  const auto [w, h] = boundSize();
  bool ok = false;
  if (w >= 1 && h >= 1) {
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The read-back puts luminance in red only; the game samples it as grey.
    if (info.format == GL_LUMINANCE || info.format == GL_LUMINANCE_ALPHA) {
      for (size_t i = 0; i < pixels.size(); i += 4) pixels[i + 1] = pixels[i + 2] = pixels[i];
    }
    // Encoded whole in memory first: a file that cannot be written leaves
    // no partial picture and is not counted as exported.
    std::vector<uint8_t> png;
    // File_AppendChunk is the write callback with &png as its context; the file is written only if
    // encoding succeeded.
    ok = stbi_write_png_to_func(File_AppendChunk, &png, w, h, 4, pixels.data(), w * 4) != 0 && File_WriteReported(path, png);
  }
  // Deleted once loaded, whether or not the PNG was written.
  glDeleteTextures(1, &tex);
  return ok;
}

bool AssetCache::composite(int id, float x, float y, float w, float h, const RgbaPicture& png) {
  TextureScope textureScope;
  // The cached texture may already hold earlier composites, so patches stack on it.
  const GLuint base = texture(id);
  if (base == 0) return false;
  glBindTexture(GL_TEXTURE_2D, base);
  const auto [W, H] = boundSize();
  if (W < 1 || H < 1) return false;

  bool complete = false;
  {
    CompositeScope scope;
    // The work texture of the base's size W×H is the FBO's colour target.
    const GLuint work = nearestTexture(W, H, nullptr);
    GLuint fbo = 0, pngTex = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, work, 0);
    // On an incomplete FBO nothing is drawn; the scratch objects are still freed, and false leaves
    // the id unpatched.
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
      // An exact 1:1 copy of the base texture first.
      glViewport(0, 0, W, H);
      // State that would drop or change texels of the copy; CompositeScope restores it.
      for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_FOG, GL_LIGHTING, GL_BLEND})
        glDisable(cap);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glEnable(GL_TEXTURE_2D);
      glColor4f(1, 1, 1, 1);
      // Modulating by white leaves texel colours unchanged.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBindTexture(GL_TEXTURE_2D, base);
      GLint minFilter = 0, magFilter = 0;
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
      // Nearest sampling of a same-size quad copies each texel exactly; the base's filters are set
      // back after, since they belong to the texture object.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      quad(0, 0, 1, 1);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);

      // Then the PNG blended over its rectangle, colour only.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      pngTex = nearestTexture(png.width, png.height, png.pixels.get());
      // Clamped so sampling at the edges never wraps to the opposite side.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // Alpha writes are off, so the base's alpha stays under the PNG. Example: x 0.5, y 0, w 0.5,
      // h 0.5 on a 256×128 texture covers texels 128..255 of rows 0..63.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      quad(x, y, x + w, y + h);

      glBindTexture(GL_TEXTURE_2D, base);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      // GL_FRAMEBUFFER bound both targets, so this reads the FBO and redefines the base's level 0
      // as RGBA8 W×H.
      glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, W, H, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    const GLuint made[] = {work, pngTex};
    // pngTex stays 0 when the FBO was incomplete, and then only the work texture is deleted.
    glDeleteTextures(pngTex ? 2 : 1, made);
  }
  if (!complete) return false;
  patched_.insert(id);
  // textureSize reads the size again on its next call.
  sizes_.erase(id);
  return true;
}

bool AssetCache::patchTexturePNG(int id, float x, float y, float w, float h, const std::string& path) {
  // Written as !(w > 0) so that NaN is rejected along with zero and negatives.
  if (!(w > 0) || !(h > 0)) return false;
  RgbaPicture png;
  return Picture_Load(path, png) && composite(id, x, y, w, h, png);
}

bool AssetCache::overrideTexturePNG(int id, const std::string& path) {
  RgbaPicture png;
  if (!Picture_Load(path, png)) return false;
  if (anyTranslucent(png)) {
    // Translucent overrides never stack: each starts from the base texture.
    restoreTexture(id);
    return composite(id, 0, 0, 1, 1, png);
  }
  GLuint tex = 0;
  {
    TextureScope scope;
    tex = newTex();
    // Uploaded at the PNG's own size, which textureSize reports from now on.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, png.width, png.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, png.pixels.get());
  }
  // A replacement is not a composite, so export is allowed again.
  patched_.erase(id);
  if (auto it = cache_.find(id); it != cache_.end() && it->second != 0) {
    const GLuint old = it->second;
    // The old cached texture is deleted; a cached 0 means none was made.
    glDeleteTextures(1, &old);
  }
  cache_[id] = tex;
  sizes_.erase(id);
  return true;
}

void AssetCache::restoreTexture(int id) {
  // Erasing the cache entry, even a cached 0, makes the next texture(id) load from the data folder
  // again.
  patched_.erase(id);
  auto it = cache_.find(id);
  if (it == cache_.end()) return;
  if (it->second != 0) {
    const GLuint old = it->second;
    glDeleteTextures(1, &old);
  }
  cache_.erase(it);
  sizes_.erase(id);
}

AssetCache& TheAssets() {
  // Built on first use and kept for the life of the process.
  static AssetCache assets;
  return assets;
}

// Each Assets_* call forwards to the one cache.
bool Assets_Open(const std::string& dataDir) { return TheAssets().open(dataDir); }
Pak& Assets_Pak() { return TheAssets().pak(); }
const RenderTables& Assets_RenderTables() { return TheAssets().renderTables(); }
uint32_t Assets_Texture(int id) { return TheAssets().texture(id); }
bool Assets_TextureSize(int id, int* w, int* h) { return TheAssets().textureSize(id, w, h); }
int Assets_TextureIdLimit() { return TheAssets().textureIdLimit(); }
bool Assets_EffectSprite(int i, int& texture, uint16_t rect[4]) { return TheAssets().effectSprite(i, texture, rect); }
bool Assets_PickupSprite(int i, int& texture, uint16_t rect[4]) { return TheAssets().pickupSprite(i, texture, rect); }
bool Assets_ExportTexturePNG(int id, const std::string& path) { return TheAssets().exportTexturePNG(id, path); }
bool Assets_OverrideTexturePNG(int id, const std::string& path) { return TheAssets().overrideTexturePNG(id, path); }
bool Assets_PatchTexturePNG(int id, float x, float y, float w, float h, const std::string& path) {
  return TheAssets().patchTexturePNG(id, x, y, w, h, path);
}
void Assets_RestoreTexture(int id) { TheAssets().restoreTexture(id); }
