/*
 * Serialises a SeqFile with ByteWriter. The header is a zero word, seven section counts and the
 * name in 16 bytes, and the sections follow in header order. Each layer, sprite, text track, skip
 * list and fade list writes its own key count before its keys. Padding fields are written as zeros
 * so every record matches the size constants in SeqFile.
 */
#include "testkit/sequence_writer.h"

namespace testkit {

namespace {

int32_t count(size_t n) { return static_cast<int32_t>(n); }

}  // namespace

Bytes sequence_bytes(const SeqFile& f) {
  ByteWriter w;
  // With the leading zero word, count i sits at 4 + 4 * i as countAt gives, and the name fills
  // bytes 32..47 of the 48-byte header.
  w.u32(0)
      .i32(count(f.cameraKeys.size()))
      .i32(count(f.triggers.size()))
      .i32(count(f.layers.size()))
      .i32(count(f.sprites.size()))
      .i32(count(f.texts.size()))
      .i32(count(f.skips.size()))
      .i32(count(f.fades.size()))
      .fixed_str(f.name, 16);
  for (const SeqFile::CameraKey& k : f.cameraKeys) {
    // Each camera key is 32 bytes: seven i32, including a zero pad between style and kind, then
    // two i16.
    w.i32(k.frame).i32(k.x).i32(k.y).i32(k.z).i32(k.style).i32(0).i32(k.kind).i16(k.heading).i16(k.pitch);
  }
  for (const SeqFile::Trigger& t : f.triggers) w.i32(t.frame).i32(t.callback);
  for (const SeqFile::Layer& l : f.layers) {
    w.i32(l.layer).i32(count(l.keys.size()));
    for (const SeqFile::LayerKey& k : l.keys) {
      // Each layer key is 28 bytes: image and a zero pad as i16, five i32, then left and right,
      // each followed by a zero byte.
      w.i16(k.image).i16(0).i32(k.x).i32(k.y).i32(k.visible).i32(k.easing).i32(k.frame);
      w.u8(k.left).u8(0).u8(k.right).u8(0);
    }
  }
  for (const SeqFile::Sprite& s : f.sprites) {
    w.i32(s.sprite).i32(s.marker).i32(count(s.keys.size()));
    for (const SeqFile::SpriteKey& k : s.keys) {
      // Each sprite key is 24 bytes: x, y and visible, easing plus a zero i16 pad, frame, then
      // opacity and opacityEasing as 16-bit values.
      w.i32(k.x).i32(k.y).i32(k.visible).u16(k.easing).i16(0).i32(k.frame).i16(k.opacity).u16(k.opacityEasing);
    }
  }
  for (const std::vector<SeqFile::TextKey>& track : f.texts) {
    w.i32(count(track.size()));
    // Each text key is 12 bytes: row, four single bytes (the last a zero pad) and frame.
    for (const SeqFile::TextKey& k : track) w.i32(k.row).u8(k.wholeText).u8(k.shown).u8(k.alignment).u8(0).i32(k.frame);
  }
  for (const std::vector<SeqFile::SkipKey>& list : f.skips) {
    w.i32(count(list.size()));
    for (const SeqFile::SkipKey& k : list) {
      w.i32(k.frame).u8(k.skippable).u8(k.kind).u8(k.cameraCatchUp).u8(k.triggerCatchUp);
    }
  }
  for (const std::vector<SeqFile::FadeKey>& list : f.fades) {
    w.i32(count(list.size()));
    // Each fade key is 8 bytes: frame, direction, duration and a zero u16.
    for (const SeqFile::FadeKey& k : list) w.i32(k.frame).u8(k.direction).u8(k.duration).u16(0);
  }
  return w.take();
}

}  // namespace testkit
