/*
 * Reads a cutscene sequence file into the Sequence lists. The file starts with a 48-byte header:
 * seven little-endian record counts at bytes 4..31 and a name from byte 32. Camera keys, triggers,
 * layer tracks, sprite tracks, text tracks, skip lists and fade lists follow, in that order. All
 * records go through one FieldReader, so the first field that runs past the data stops every later
 * record and makes parse fail. While layer and sprite tracks are read, the earliest first key and
 * the latest last key are gathered, and a file with no fade list gets a default fade built from
 * them. load admits only plain file names before reading through GameFs.
 */
#include "story/sequence.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/gamefs.h"
#include "engine/le.h"

namespace {

// Reads fields in order. The first field that does not lie wholly inside
// the data marks it truncated; that field and every later one read as 0,
// so a record is still completed, and the caller reads no further record.
class FieldReader {
 public:
  explicit FieldReader(const std::vector<unsigned char>& data) : data_(data) {}

  int32_t i32() { return static_cast<int32_t>(field(4)); }
  int16_t i16() { return static_cast<int16_t>(field(2)); }
  uint16_t u16() { return static_cast<uint16_t>(field(2)); }
  uint8_t u8() { return static_cast<uint8_t>(field(1)); }
  void seek(size_t at) { pos_ = at; }
  bool truncated() const { return truncated_; }

 private:
  uint32_t field(size_t size) {
    // The subtraction cannot wrap: pos_ starts at the 48 that parse seeks to after checking the
    // size, and it only grows by fields that fit.
    if (truncated_ || data_.size() - pos_ < size) {
      truncated_ = true;
      return 0;
    }
    uint32_t v = 0;
    // Little-endian: the bytes 0x34 0x12 give 0x1234, and the narrowing in i16 then makes 0xFFFF
    // read as -1.
    for (size_t i = 0; i < size; ++i) v |= uint32_t(data_[pos_ + i]) << (8 * i);
    pos_ += size;
    return v;
  }

  const std::vector<unsigned char>& data_;
  size_t pos_ = 0;
  bool truncated_ = false;
};

// The frames the default fade is built from.
struct ImageFrames {
  // Starts at kNoImageFrame so that the first key's frame wins any min below it; anyKey records
  // whether any key was seen at all.
  int32_t first = Sequence::kNoImageFrame;
  int32_t last = 0;
  bool anyKey = false;
};

// Each camera key takes 32 bytes in the file; the readers below take 28, 24, 12, 8 and 8.
Sequence::CameraKey readCameraKey(FieldReader& r) {
  Sequence::CameraKey k;
  k.frame = r.i32();
  for (int32_t& p : k.position) p = r.i32();
  k.style = r.i32();
  k.unused = r.i32();
  k.kind = r.i32();
  k.heading = r.i16();
  k.pitch = r.i16();
  return k;
}

Sequence::BgKey readBgKey(FieldReader& r) {
  Sequence::BgKey k;
  k.image = r.i16();
  k.unused = r.i16();
  k.x = r.i32();
  k.y = r.i32();
  k.visible = r.i32();
  k.easing = r.i32();
  k.frame = r.i32();
  k.left = r.u8();
  k.unused1 = r.u8();
  k.right = r.u8();
  k.unused2 = r.u8();
  return k;
}

Sequence::SpriteKey readSpriteKey(FieldReader& r) {
  Sequence::SpriteKey k;
  k.x = r.i32();
  k.y = r.i32();
  k.visible = r.i32();
  k.easing = r.u16();
  k.unused = r.i16();
  k.frame = r.i32();
  k.opacity = r.i16();
  k.opacityEasing = r.u16();
  return k;
}

Sequence::TextKey readTextKey(FieldReader& r) {
  Sequence::TextKey k;
  k.row = r.i32();
  k.wholeText = r.u8();
  k.shown = r.u8();
  k.alignment = r.u8();
  k.unused = r.u8();
  k.frame = r.i32();
  return k;
}

Sequence::SkipKey readSkipKey(FieldReader& r) {
  Sequence::SkipKey k;
  k.frame = r.i32();
  k.skippable = r.u8();
  k.kind = r.u8();
  k.cameraCatchUp = r.u8();
  k.triggerCatchUp = r.u8();
  return k;
}

Sequence::FadeKey readFadeKey(FieldReader& r) {
  Sequence::FadeKey k;
  k.frame = r.i32();
  k.direction = r.u8();
  k.duration = r.u8();
  k.unused = r.u16();
  return k;
}

// Reads n keys into keys, stopping after the record that ran out of data.
// Nothing is reserved from n: it comes from the file.
template <typename Key, typename ReadKey>
void readKeys(FieldReader& r, int32_t n, std::vector<Key>& keys, ReadKey readKey) {
  // A zero or negative n reads nothing. A record that is cut short is still pushed, filled with
  // zeros, before the loop sees the truncation.
  for (int32_t i = 0; i < n && !r.truncated(); ++i) keys.push_back(readKey(r));
}

void noteFirstKey(ImageFrames& frames, int32_t frame) {
  frames.first = std::min(frames.first, frame);
  frames.anyKey = true;
}

}  // namespace

// An empty name passes, while ".." anywhere is refused, so "a..b" is refused too.
bool Sequence::safeName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

bool Sequence::load(GameFs& fs, const std::string& fileName) {
  if (!safeName(fileName)) return false;
  std::vector<uint8_t> bytes;
  if (!fs.read(fileName, bytes)) return false;
  return parse(bytes, fileName);
}

bool Sequence::parse(const std::vector<unsigned char>& bytes, const std::string& fileNameIn) {
  // Returning here leaves every member unchanged; past this point they are all replaced, even when
  // a later record is cut short.
  if (bytes.size() < kHeaderSize) return false;

  fileName = fileNameIn;
  int32_t counts[7];
  for (int i = 0; i < 7; ++i) counts[i] = static_cast<int32_t>(le32(bytes.data() + 4 + 4 * i));
  // Byte 47 never belongs to the name.
  const char* rawName = reinterpret_cast<const char*>(bytes.data() + 32);
  name.assign(rawName, strnlen(rawName, 15));
  cameraKeys.clear();
  triggers.clear();
  bgTracks.clear();
  spriteTracks.clear();
  textTracks.clear();
  skipLists.clear();
  fadeLists.clear();

  FieldReader r(bytes);
  r.seek(kHeaderSize);
  ImageFrames frames;

  for (int32_t i = 0; i < counts[0] && !r.truncated(); ++i) cameraKeys.push_back(readCameraKey(r));
  for (int32_t i = 0; i < counts[1] && !r.truncated(); ++i) {
    Trigger t;
    t.frame = r.i32();
    t.callback = r.i32();
    triggers.push_back(t);
  }
  for (int32_t i = 0; i < counts[2] && !r.truncated(); ++i) {
    // The track is added before its fields are read, so a track that is cut short stays in the
    // list.
    BgTrack& track = bgTracks.emplace_back();
    track.layer = r.i32();
    const int32_t n = r.i32();
    readKeys(r, n, track.keys, readBgKey);
    if (track.keys.empty()) continue;
    noteFirstKey(frames, track.keys.front().frame);
    // frames.last keeps the latest last key of any layer: layers ending at 120 and 300 give 300.
    frames.last = std::max(frames.last, track.keys.back().frame);
  }
  for (int32_t i = 0; i < counts[3] && !r.truncated(); ++i) {
    SpriteTrack& track = spriteTracks.emplace_back();
    track.sprite = r.i32();
    track.marker = r.i32();
    const int32_t n = r.i32();
    readKeys(r, n, track.keys, readSpriteKey);
    if (track.keys.empty()) continue;
    noteFirstKey(frames, track.keys.front().frame);
    // A lone sprite key marks where the pictures begin, not where they end.
    if (track.keys.size() >= 2) frames.last = std::max(frames.last, track.keys.back().frame);
  }
  for (int32_t i = 0; i < counts[4] && !r.truncated(); ++i) {
    TextTrack& track = textTracks.emplace_back();
    readKeys(r, r.i32(), track.keys, readTextKey);
  }
  for (int32_t i = 0; i < counts[5] && !r.truncated(); ++i) {
    std::vector<SkipKey>& list = skipLists.emplace_back();
    readKeys(r, r.i32(), list, readSkipKey);
  }
  for (int32_t i = 0; i < counts[6] && !r.truncated(); ++i) {
    std::vector<FadeKey>& list = fadeLists.emplace_back();
    readKeys(r, r.i32(), list, readFadeKey);
  }

  if (r.truncated()) {
    std::fprintf(stderr, "sequence %s: truncated\n", fileNameIn.c_str());
    return false;
  }
  if (fadeLists.empty() && frames.anyKey) {
    // The default fade is black from frame 0, fades in over 30 frames from the first layer or
    // sprite key, and fades out over 30 frames from the last. With first 10 and last 300, the
    // screen stays black until 10, is fully shown at 40, and is black again at 330.
    fadeLists.push_back({{0, 0, 0, 0}, {frames.first, 1, 30, 0}, {frames.last, 0, 30, 0}});
  }
  return true;
}
