// Arbitrary bytes as a game.pak texture entry: what the loader would hand to
// GL must be exactly the bytes GL reads for the size and format it names,
// and lie inside the entry or the pixels decoded from it. Every byte is read
// here, so the address checks see a range that runs past its buffer.
#include <cstdint>
#include <cstdlib>
#include <span>

#include <epoxy/gl.h>

#include "engine/texload.h"

namespace {

bool inside(std::span<const uint8_t> part, const uint8_t* begin, size_t size) {
  return size != 0 && part.data() >= begin && part.data() + part.size() <= begin + size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TexUpload up;
  if (!Tex_PrepareEntry(std::span(data, size), up)) return 0;
  const TexInfo& info = up.info;
  if (info.width < 1 || info.height < 1 || info.tex != 0 || info.fromDxt) std::abort();
  const uint64_t texels = uint64_t(info.width) * uint64_t(info.height);
  if (up.compressed) {
    const uint64_t need = Tex_S3tcImageSize(info.format, info.width, info.height);
    if (need == 0 || up.bytes.size() != need) std::abort();
  } else {
    const uint64_t perTexel = up.glFormat == GL_LUMINANCE ? 1 : up.glFormat == GL_RGBA && up.type == GL_UNSIGNED_BYTE ? 4 : 2;
    if (up.bytes.size() != texels * perTexel) std::abort();
  }
  const bool fromEntry = inside(up.bytes, data, size);
  const bool fromDecoded = inside(up.bytes, up.decoded.data(), up.decoded.size());
  const bool fromPicture =
      up.picture.pixels && inside(up.bytes, up.picture.pixels.get(), texels * 4);
  if (!fromEntry && !fromDecoded && !fromPicture) std::abort();
  volatile uint8_t sum = 0;
  for (uint8_t b : up.bytes) sum = uint8_t(sum + b);
  return 0;
}
