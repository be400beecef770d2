/*
 * Runs a fixed number of scripted frames and writes screenshots from the GL back buffer. Each
 * frame applies its scripted input, ticks the game, saves the JPG and periodic BMP that frame asks
 * for, writes the trace lines and replays any UI events due on that frame. After the loop it
 * presses the queued keys, renders once more, writes the final BMP and shuts the game and host
 * down. The exit code depends only on whether that last BMP was written.
 */
#include "game/capture.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>

#include "audio/intro.h"
#include "engine/filewrite.h"
#include "engine/os_sdl.h"
#include "game/capture_trace.h"
#include "game/capture_ui.h"
#include "game/game.h"
#include "game/options.h"

namespace {

// The 14-byte file header plus the 40-byte info header, so pixels start at offset 54.
constexpr uint32_t kBmpHeaderSize = 54;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int kJpgQuality = 85;
constexpr int kDieDamage = 1000;

void putU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}


// The scripted input of one frame, before its tick.
void scriptFrameInput(Game& game, const Options& o, int frame) {
  const ScriptedStart& s = o.scripted;
  // A negative setting leaves the game's value alone; otherwise fire is held from frame scriptFire
  // onward.
  if (s.scriptFire >= 0) game.scriptFire = s.scriptFire <= frame ? 1 : 0;
  // The throw is held for frames in the half-open range [start, end), so start 10 and end 12 hold
  // it on frames 10 and 11.
  if (s.scriptThrow[0] >= 0) game.scriptThrow[0] = s.scriptThrow[0] <= frame && frame < s.scriptThrow[1] ? 1 : 0;
  if (o.die == frame) game.player.takeDamage(kDieDamage, true);
  if (o.teleportTick == frame) {
    Capture_TeleportOnFoot(game, Options_WorldToFixed(o.teleport[0]), Options_WorldToFixed(o.teleport[1]));
  }
}

// The JPG frame and the periodic BMP of a frame, after its tick.
void savePictures(Game& game, const Options& o, int frame, int width, int height) {
  if (o.capture && frame >= o.captureFrom) {
    game.render(width, height);
    char name[16];
    std::snprintf(name, sizeof name, "/%06d.jpg", frame);
    saveCaptureJpg(*o.capture + name);
  }
  if (o.shotEvery > 0 && frame % o.shotEvery == 0) {
    game.render(width, height);
    saveBmp(*o.shot + "_" + std::to_string(frame) + ".bmp");  // a failed periodic shot ends nothing
  }
}

void applyUiEvents(Game& game, const std::vector<UiEvent>& events, int frame, int width, int height) {
  for (const UiEvent& e : events)
    if (e.frame == frame) Capture_ApplyUi(game, e);
  game.render(width, height);
  // No buffer swap ends these frames: without a flush the driver keeps
  // every frame's commands and what they use, and a long capture grows.
  glFlush();
}

}  // namespace

bool saveBmp(const std::string& path) {
  const int width = std::max(OS_ScreenGetWidth(), 0);
  const int height = std::max(OS_ScreenGetHeight(), 0);
  // BMP rows are padded to 4 bytes: width 1001 gives 3003 bytes, rounded up to 3004.
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t pixelBytes = stride * static_cast<uint32_t>(height);

  std::vector<uint8_t> file(kBmpHeaderSize + static_cast<size_t>(pixelBytes), 0);
  file[0] = 'B';
  file[1] = 'M';
  putU32(file, 2, kBmpHeaderSize + pixelBytes);
  putU32(file, 10, kBmpHeaderSize);
  putU32(file, 14, kInfoHeaderSize);
  putU32(file, 18, static_cast<uint32_t>(width));
  // A positive height marks bottom-up rows, the same order glReadPixels returns, so no flip is
  // needed.
  putU32(file, 22, static_cast<uint32_t>(height));
  putU16(file, 26, 1);
  putU16(file, 28, 24);
  // A zero-sized screen still writes a header-only file rather than reading pixels.
  if (pixelBytes > 0) {
    glReadBuffer(GL_BACK);
    // Alignment 4 makes GL pad each row to the same stride the header describes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, file.data() + kBmpHeaderSize);
  }

  return File_WriteReported(path, file);
}

std::vector<uint8_t> Capture_HalvePicture(const std::vector<uint8_t>& rgb, int width, int height) {
  const int outW = width / 2, outH = height / 2;
  std::vector<uint8_t> out(static_cast<size_t>(outW) * static_cast<size_t>(outH) * 3);
  const auto p = [&](int row, int column, int channel) -> int {
    // GL rows run bottom-up, so row 0 here is the bottom of the screen.
    return rgb[(static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)) * 3 +
               static_cast<size_t>(channel)];
  };
  for (int y = 0; y < outH; ++y) {
    // Output row y averages the two rows that sit 2y and 2y+1 rows below the top, so the result is
    // flipped to top-down order. With an odd height or width, the bottom row or the right column
    // is dropped: height 5 gives 2 rows from source rows 3–4 and 1–2.
    const int lower = height - 2 - 2 * y, upper = height - 1 - 2 * y;
    for (int x = 0; x < outW; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const int sum = p(lower, 2 * x, ch) + p(lower, 2 * x + 1, ch) + p(upper, 2 * x, ch) + p(upper, 2 * x + 1, ch);
        out[(static_cast<size_t>(y) * static_cast<size_t>(outW) + static_cast<size_t>(x)) * 3 +
            static_cast<size_t>(ch)] = static_cast<uint8_t>((sum + 2) >> 2);
      }
    }
  }
  return out;
}

bool saveCaptureJpg(const std::string& path) {
  const int width = OS_ScreenGetWidth(), height = OS_ScreenGetHeight();
  // Halving needs at least 2 pixels in each direction, or the JPG would have a zero size.
  if (width <= 1 || height <= 1) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  glReadBuffer(GL_BACK);
  // The rgb buffer is tightly packed, so rows must not be padded.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  const std::vector<uint8_t> half = Capture_HalvePicture(rgb, width, height);
  std::vector<uint8_t> jpg;
  if (!stbi_write_jpg_to_func(File_AppendChunk, &jpg, width / 2, height / 2, 3, half.data(), kJpgQuality)) return false;
  return File_WriteReported(path, jpg);
}

int Capture_Run(Game& game, const Options& o) {
  if (o.playMovie && !o.mission) IntroMovie::play(game.dataDir);
  const std::vector<UiEvent> events = Capture_ParseUi(o.ui);
  const int width = OS_ScreenGetWidth(), height = OS_ScreenGetHeight();
  for (int frame = 0; frame < o.frames; ++frame) {
    scriptFrameInput(game, o, frame);
    game.tick();
    savePictures(game, o, frame, width, height);
    // The weapon trace comes before the UI events of the frame, and the player trace after them.
    if (o.trace) CaptureTrace_Weapons(game, frame, stdout);
    if (!o.ui.empty()) applyUiEvents(game, events, frame, width, height);
    if (o.trace) CaptureTrace_Player(game, frame, stdout);
  }
  for (int key : o.keys) game.key(key);
  game.render(width, height);
  if (o.trace) CaptureTrace_End(game, stdout);
  std::fflush(stdout);
  const bool saved = saveBmp(*o.shot);
  game.shutdown();
  Host_Shutdown();
  return saved ? kExitOk : kExitNoPicture;
}
