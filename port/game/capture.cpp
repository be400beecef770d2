#include "game/capture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/intro.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "game/options.h"

namespace {

constexpr uint32_t kBmpHeaderSize = 54;
constexpr uint32_t kInfoHeaderSize = 40;

void putU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Options the harness does not run yet: said once each, then the run goes
// on without them.
void reportUnbuilt(const Options& o) {
  const struct {
    bool given;
    const char* option;
  } unbuilt[] = {
      {o.capture.has_value(), "--capture"}, {o.shotEvery > 0, "--shot-every"},   {o.trace, "--trace"},
      {!o.ui.empty(), "--ui"},               {o.die >= 0, "--die"},              {o.teleportTick >= 0, "--teleport"},
  };
  for (const auto& u : unbuilt)
    if (u.given) std::fprintf(stderr, "%s is not available in this build\n", u.option);
}

}  // namespace

bool saveBmp(const std::string& path) {
  const int width = std::max(OS_ScreenGetWidth(), 0);
  const int height = std::max(OS_ScreenGetHeight(), 0);
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t pixelBytes = stride * static_cast<uint32_t>(height);

  std::vector<uint8_t> file(kBmpHeaderSize + static_cast<size_t>(pixelBytes), 0);
  file[0] = 'B';
  file[1] = 'M';
  putU32(file, 2, kBmpHeaderSize + pixelBytes);
  putU32(file, 10, kBmpHeaderSize);
  putU32(file, 14, kInfoHeaderSize);
  putU32(file, 18, static_cast<uint32_t>(width));
  putU32(file, 22, static_cast<uint32_t>(height));
  putU16(file, 26, 1);
  putU16(file, 28, 24);
  if (pixelBytes > 0) {
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, file.data() + kBmpHeaderSize);
  }

  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  if (!out) return false;
  if (std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) return false;
  return std::fclose(out.release()) == 0;
}

int Capture_Run(Game& game, const Options& options) {
  reportUnbuilt(options);
  if (options.playMovie && !options.mission) IntroMovie::play(game.dataDir);
  for (int frame = 0; frame < options.frames; ++frame) {
    const ScriptedStart& s = options.scripted;
    if (s.scriptFire >= 0) game.scriptFire = s.scriptFire <= frame ? 1 : 0;
    if (s.scriptThrow[0] >= 0) game.scriptThrow[0] = s.scriptThrow[0] <= frame && frame < s.scriptThrow[1] ? 1 : 0;
    game.tick();
  }
  for (int key : options.keys) game.key(key);
  const int width = OS_ScreenGetWidth(), height = OS_ScreenGetHeight();
  game.render(width, height);
  const bool saved = saveBmp(*options.shot);
  game.shutdown();
  Host_Shutdown();
  return saved ? kExitOk : kExitNoPicture;
}
