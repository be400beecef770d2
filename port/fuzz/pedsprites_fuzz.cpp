// Arbitrary bytes as the pedestrian animation table and palettes: every
// query answers from inside the table, stepping keeps positions on the
// animation's frames, and the layers a frame draws lie within the bytes.
#include <cstdint>
#include <cstdlib>

#include "world/pedsprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PedSprites s;
  s.animTable.assign(data, data + size);
  s.palettes.assign(data, data + size / 2);
  const uint8_t* begin = s.animTable.data();
  const uint8_t* end = begin + s.animTable.size();
  for (int n = -1; n <= PedSprites::kAnimations; ++n) {
    const uint8_t* rec = s.animData(n);
    if (rec && (rec < begin || rec + PedSprites::kRecordHeader > end)) std::abort();
    const int frames = s.numFrames(n);
    const int endPos = frames * 256;
    for (int p : {-300, 0, 255, 1000, 70000, 0x7FFFFF00}) {
      const int a = s.advance(n, p, 256), b = s.advanceOneFrame(n, p), c = s.finishFrame(n, p);
      for (int q : {a, b, c})
        if (q < 0 || (frames > 0 && q >= endPos) || (frames == 0 && q != 0)) std::abort();
      int shot = p;
      const bool done = s.advanceOneShot(n, shot, 8);
      if (done && frames > 0 && shot != endPos - 256) std::abort();
      int layers = 0;
      const uint8_t* layer = s.frameLayers(n, p, layers);
      if (layer && (layers < 1 || layer < begin || layer + size_t(layers) * PedSprites::kLayerBytes > end)) std::abort();
    }
  }
  for (int palette : {-1, 0, 1, 7, 1000})
    for (int slot = 0; slot < 16; ++slot) (void)s.paletteColour(palette, slot);
  return 0;
}
