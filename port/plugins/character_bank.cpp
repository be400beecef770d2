// The character animation bank: "ANPK" sections of named clips, each a set
// of tracks of rotation (and translation) keys for the model's bones.
#include <algorithm>
#include <cmath>

#include "plugins/character.h"
#include "plugins/character_parse.h"

using character::fail;
using character::Section;
using character::tag;
using character::View;

namespace {

// Each clip may declare at most this many tracks; a larger count fails before any track is read.
constexpr size_t kMaxTracks = 128;
constexpr uint32_t kMaxKeys = 65536;
// The ANIM payload must hold 44 bytes, because the key count sits at +28 and the node id is the 4
// bytes at +40.
constexpr uint64_t kAnimHeader = 44;

// A section that must be there with these four characters.
Section expect(const View& v, uint64_t at, uint32_t want, const char* missing) {
  // Checking the offset first gives a missing section its own message instead of a read past the
  // view.
  if (at >= v.end) fail(missing);
  const Section s = character::ifp(v, at);
  if (s.tag != want) fail(missing);
  return s;
}

struct KeyFormat {
  uint64_t size = 0;
  bool translation = false;
  uint64_t timeAt = 0;
};

// Maps a key section's tag to the byte size of one key and the offset of its time. Sixteen bytes
// of rotation come first, then 12 of translation when present. Bytes 28..39 of a KRTS key are not
// read.
KeyFormat keyFormat(uint32_t t) {
  if (t == tag("KR00")) return {20, false, 16};
  if (t == tag("KRT0")) return {32, true, 28};
  if (t == tag("KRTS")) return {44, true, 40};
  fail("unsupported animation keys");
}

std::string sectionText(const View& v) {
  const auto bytes = v.buffer.subspan(v.begin, v.end - v.begin);
  return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t(0)));
}

}  // namespace

CharacterModel::Track CharacterParser::track(const View& cpan, float& duration) {
  const Section anim = expect(cpan, cpan.begin, tag("ANIM"), "missing animation track header");
  anim.payload.need(anim.payload.begin, kAnimHeader);
  const uint32_t count = anim.payload.u32(anim.payload.begin + 28);
  if (count > kMaxKeys) fail("too many animation keys");
  CharacterModel::Track t;
  t.nodeId = anim.payload.i32(anim.payload.begin + 40);
  if (count == 0) return t;
  const Section keys = character::ifp(cpan, anim.next);
  const KeyFormat format = keyFormat(keys.tag);
  // The key stream must be exactly count keys long; for example, 10 KRT0 keys need 320 bytes. The
  // product is taken in 64 bits.
  if (keys.payload.end - keys.payload.begin != count * format.size) fail("invalid key stream");
  t.hasTranslation = format.translation;
  t.keys.resize(count);
  float previous = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const View& p = keys.payload;
    const uint64_t at = p.begin + k * format.size;
    CharacterModel::Key& key = t.keys[k];
    // x, y and z are negated and w is kept, so each key holds the conjugate of the stored
    // quaternion.
    for (int i = 0; i < 3; ++i) key.rotation[i] = -p.finite(at + 4 * i);
    key.rotation[3] = p.finite(at + 12);
    if (format.translation)
      for (int i = 0; i < 3; ++i) key.translation[i] = p.finite(at + 16 + 4 * i);
    key.time = p.finite(at + format.timeAt);
    // Times must be non-negative and non-decreasing; equal times pass.
    if (key.time < 0 || key.time < previous) fail("invalid animation time");
    previous = key.time;
    duration = std::max(duration, key.time);
  }
  return t;
}

void CharacterParser::anpk(const View& pack) {
  const Section info = expect(pack, pack.begin, tag("INFO"), "missing animation info");
  const uint32_t count = info.payload.u32(info.payload.begin);
  // The total across all ANPK sections is capped at 1024, so with 1000 clips already read, a pack
  // of 30 fails.
  if (count > CharacterModel::kMaxClips || clips.size() + count > CharacterModel::kMaxClips)
    fail("too many animations");
  uint64_t at = info.next;
  for (uint32_t c = 0; c < count; ++c) {
    const Section name = expect(pack, at, tag("NAME"), "missing animation name");
    const Section group = expect(pack, name.next, tag("DGAN"), "missing animation group");
    const View& g = group.payload;
    // The group's first section is a header of any tag whose first word is the track count; CPAN
    // sections follow it back to back.
    const Section head = character::ifp(g, g.begin);
    const uint32_t tracks = head.payload.u32(head.payload.begin);
    if (tracks > kMaxTracks) fail("too many animation tracks");
    CharacterModel::Clip clip;
    clip.name = sectionText(name.payload);
    uint64_t t = head.next;
    for (uint32_t i = 0; i < tracks; ++i) {
      const Section cpan = expect(g, t, tag("CPAN"), "missing animation track");
      cpan.payload.need(cpan.payload.begin, 8);
      clip.tracks.push_back(track(cpan.payload, clip.duration));
      t = cpan.next;
    }
    clips.push_back(std::move(clip));
    at = group.next;
  }
}

void CharacterParser::bank(const View& file) {
  // The file must be ANPK sections end to end; an empty bank loops zero times and leaves no clips.
  for (uint64_t at = file.begin; at < file.end;) {
    const Section pack = character::ifp(file, at);
    if (pack.tag != tag("ANPK")) fail("unsupported animation bank");
    anpk(pack.payload);
    at = pack.next;
  }
}
