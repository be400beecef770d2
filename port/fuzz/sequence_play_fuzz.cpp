// Arbitrary bytes as a cutscene sequence, played as the game plays it for a
// bounded number of ticks, with the sequence camera on its hooks and the
// skip, hold and Escape inputs taken from the file's own bytes (tick t reads
// byte t: bit 0 a skip press, bit 1 the skip key held, bit 2 Escape).
// Callbacks stop the sequence (1) or restart it (2) as missions may. No
// tick may take long: a catch-up that walks frames one by one to a frame
// taken from the file shows as a timeout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "story/sequence.h"

namespace {

constexpr int kTicks = 600;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sequence s;
  if (!s.parse(std::vector<unsigned char>(data, data + size), "fuzz.seq")) return 0;
  SequenceCamera camera;
  s.cameraHooks.place = [&camera](const int32_t* position, int16_t heading, int16_t pitch, int32_t frames,
                                  int32_t style) { camera.place(position, heading, pitch, frames, style); };
  s.cameraHooks.release = [&camera] { camera.active = false; };
  s.cameraHooks.tick = [&camera] { camera.tick(); };
  int restarts = 0;
  s.setCallback(1, [&s] { s.stop(); });
  s.setCallback(2, [&s, &restarts] {
    if (++restarts < 4) s.play(false);
  });
  s.play(size > 0 && (data[0] & 8) != 0);
  for (int t = 0; t < kTicks; ++t) {
    const uint8_t in = data[size_t(t) % size];
    s.subtitlePrinting = (in & 16) != 0;
    if (!s.update((in & 1) != 0, (in & 2) != 0, (in & 4) != 0, false)) break;
    camera.tick();
    if (s.currentFrame < 0) std::abort();
    if (s.fade < 0.0f || s.fade > 1.0f) std::abort();
  }
  return 0;
}
