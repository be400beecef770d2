// Playing a sequence one frame a tick: the camera keys, the triggers, the
// tracks of the comic screen, the fade and the skip points.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "base/fixedpoint.h"
#include "story/sequence.h"

using namespace fixedpoint;

namespace {

// The most frames one camera catch-up walks (18 minutes of sequence, far
// beyond any real one): the keys of a damaged file may lie a billion frames
// apart.
constexpr int64_t kMaxCatchUpFrames = int64_t{1} << 15;

// The index of the last key whose frame is at or before `frame`; -1 when
// there is none.
template <class Key>
int currentKey(const std::vector<Key>& keys, int64_t frame) {
  // Scans the whole list rather than stopping at the first later key, so with unsorted keys the
  // last qualifying key in list order wins.
  int found = -1;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].frame <= frame) found = static_cast<int>(i);
  }
  return found;
}

// A track value between keys at frames fa and fb, at frame f, with the
// later key's easing.
int32_t interpolate(int32_t a, int32_t b, int32_t fa, int32_t fb, int64_t f, int32_t easing) {
  const int64_t t = f - fa, d = int64_t{fb} - fa;
  if (d == 0) return a;
  const int64_t span = int64_t{b} - a;
  // Frames and values come from the file, so the product may pass 64 bits.
  if (easing <= 1) return static_cast<int32_t>(a + static_cast<int64_t>(static_cast<__int128>(span) * t / d));
  // t/d is scaled to 0..16384 in the angle units of angleToRadiansF and kept to 16 bits, so
  // halfway gives 8192. Easing 3 uses the sine, 4 uses one minus the cosine, and any other easing
  // uses half of one minus the cosine of twice the angle.
  const int32_t s = static_cast<uint16_t>(t * 4096 / d * 4);
  float l;
  if (easing == 3) {
    l = std::sin(angleToRadiansF(s)) * 4096.0f;
  } else if (easing == 4) {
    l = 4096.0f - std::cos(angleToRadiansF(s)) * 4096.0f;
  } else {
    l = (4096.0f - std::cos(angleToRadiansF(2 * s)) * 4096.0f) / 2.0f;
  }
  return static_cast<int32_t>(a + ((span * static_cast<int64_t>(l)) >> 12));
}

int32_t clampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Stores value; true when it differs from what was stored.
template <class T, class V>
bool take(T& stored, V value) {
  if (stored == static_cast<T>(value)) return false;
  stored = static_cast<T>(value);
  return true;
}

void stepLayer(Sequence::BgTrack& t, int64_t f) {
  const int cur = currentKey(t.keys, f);
  if (cur < 0) return;
  const Sequence::BgKey& a = t.keys[cur];
  int32_t x = a.x, y = a.y;
  // A next key with easing 1 holds this key's values until that key's own frame.
  if (cur + 1 < static_cast<int>(t.keys.size()) && t.keys[cur + 1].easing != 1) {
    const Sequence::BgKey& b = t.keys[cur + 1];
    x = interpolate(a.x, b.x, a.frame, b.frame, f, b.easing);
    y = interpolate(a.y, b.y, a.frame, b.frame, f, b.easing);
  }
  // The bitwise | runs both takes, so both values are stored even when the first one already
  // changed.
  if (take(t.image, a.image) | take(t.visible, a.visible)) t.imageChanged = true;
  if (take(t.x, x) | take(t.y, y)) t.offsetChanged = true;
  if (take(t.left, a.left) | take(t.right, a.right)) t.panelChanged = true;
}

void stepSprite(Sequence::SpriteTrack& t, int64_t f) {
  const int cur = currentKey(t.keys, f);
  // Unlike a layer, a sprite is hidden before its first key.
  if (cur < 0) {
    if (take(t.visible, 0)) t.visibilityChanged = true;
    return;
  }
  const Sequence::SpriteKey& a = t.keys[cur];
  const Sequence::SpriteKey* b = cur + 1 < static_cast<int>(t.keys.size()) ? &t.keys[cur + 1] : nullptr;
  int32_t x = a.x, y = a.y, opacity = a.opacity;
  if (b && b->easing != 1) {
    x = interpolate(a.x, b->x, a.frame, b->frame, f, b->easing);
    y = interpolate(a.y, b->y, a.frame, b->frame, f, b->easing);
  }
  if (b && b->opacityEasing != 1) {
    // Opacity moves linearly whatever opacityEasing holds, unless that value is 1.
    opacity = interpolate(a.opacity, b->opacity, a.frame, b->frame, f, 0);
  }
  if (take(t.visible, a.visible)) t.visibilityChanged = true;
  if (take(t.x, x) | take(t.y, y)) t.positionChanged = true;
  if (take(t.opacity, opacity)) t.opacityChanged = true;
}

void stepText(Sequence::TextTrack& t, int64_t f) {
  const int cur = currentKey(t.keys, f);
  if (cur < 0) {
    if (take(t.shown, false)) t.visibilityChanged = true;
    return;
  }
  const Sequence::TextKey& k = t.keys[cur];
  if (take(t.row, k.row)) t.textChanged = true;
  // A change of wholeText marks both the text and its visibility; becoming shown marks the text as
  // well, so it is drawn anew.
  if (take(t.wholeText, k.wholeText)) t.textChanged = t.visibilityChanged = true;
  if (take(t.shown, k.shown != 0)) {
    t.visibilityChanged = true;
    if (t.shown) t.textChanged = true;
  }
  t.alignment = k.alignment;
}

}  // namespace

void Sequence::setCallback(int n, Callback callback) {
  if (n < 0 || n >= kCallbacks) return;
  callbacks[n] = std::move(callback);
}

void Sequence::fire(int n) {
  if (n < 0 || n >= kCallbacks || !callbacks[n]) return;
  // The copy keeps the callable alive while it runs, even if it rebinds or drops slot n.
  const Callback call = callbacks[n];
  call();
}

void Sequence::play(bool loop_) {
  ++plays;
  playing = true;
  loop = loop_;
  currentFrame = cameraFrame = triggerFrame = 0;
  endFrame = 0;
  cameraKeyCount = static_cast<int32_t>(cameraKeys.size());
  cameraKeyIndex = triggerIndex = -1;
  if (!cameraKeys.empty()) {
    cameraKeyIndex = 0;
    endFrame = cameraKeys.back().frame;
  }
  if (!triggers.empty()) {
    triggerIndex = 0;
    endFrame = std::max<int64_t>(endFrame, triggers.back().frame);
    // When callback 26 is bound and a trigger names it, the sequence ends one frame after that
    // trigger and the last camera key goes out of use: a check at frame 400 gives endFrame 401.
    if (callbacks[kFadeOutCheck]) {
      const auto check = std::find_if(triggers.begin(), triggers.end(),
                                      [](const Trigger& t) { return t.callback == kFadeOutCheck; });
      if (check != triggers.end()) {
        endFrame = int64_t{check->frame} + 1;
        if (!cameraKeys.empty()) --cameraKeyCount;
      }
    }
  }
  // Resets each track to its starting values and flags, so a replay sends the comic screen
  // everything again.
  for (BgTrack& t : bgTracks) {
    t.image = 0;
    t.x = t.y = 0;
    t.visible = 1;
    t.left = t.right = 0;
    t.imageChanged = t.offsetChanged = t.panelChanged = false;
  }
  for (SpriteTrack& t : spriteTracks) {
    t.x = t.y = 0;
    t.visible = 0;
    t.opacity = 255;
    t.visibilityChanged = true;
    t.positionChanged = t.opacityChanged = false;
  }
  for (TextTrack& t : textTracks) {
    t.row = -1;
    t.wholeText = 0;
    t.shown = false;
    t.visibilityChanged = true;
    t.textChanged = false;
  }
  // The camera key at frame 0 is placed at once, so the first update handles camera frame 1.
  processCamera();
}

void Sequence::finish() {
  const int64_t oldFrame = currentFrame;
  playing = false;
  cameraKeyIndex = triggerIndex = -1;
  currentFrame = -1;
  // In normal play triggerFrame keeps pace with currentFrame, so the end callback fires. After a
  // jump whose triggers were not caught up, currentFrame runs ahead, and the escape callback
  // fires, or the skip callback when no escape callback is bound.
  if (oldFrame <= triggerFrame) {
    fire(kEnded);
  } else if (escaped && callbacks[kEscaped]) {
    fire(kEscaped);
  } else {
    fire(kSkipped);
  }
  if (loop && !playing) play(true);
}

void Sequence::stop() {
  if (playing) finish();
}

bool Sequence::update(bool skipPressed, bool skipHeld, bool escape, bool keepGoing) {
  if (!playing) return false;
  const uint32_t playsBefore = plays;
  const bool ended = updateSkip(skipPressed, skipHeld, escape, keepGoing);
  // updateSkip may fire callbacks that stop or restart playback, so this check comes before any
  // frame work.
  if (!playing || currentFrame == -1) return false;
  // Restarted by a callback: the restart has set up frame 0 for the next tick.
  if (plays != playsBefore) return true;
  // With endFrame 401, frames 0 to 401 are played and the sequence finishes on the update that
  // finds 402; keepGoing holds it past the end.
  if (!keepGoing && (ended || currentFrame > endFrame)) {
    finish();
    return playing;
  }
  processCallbacks();
  if (!playing) return false;
  processCamera();
  processTracks();
  ++currentFrame;
  skipping = escaped = false;
  return true;
}

void Sequence::processCallbacks() {
  const int32_t count = static_cast<int32_t>(triggers.size());
  // Only a trigger whose frame equals triggerFrame fires, and at most one fires per frame. The
  // index moves before the callback runs, so a restart's reset to 0 stands. At the last trigger
  // the index stays put, and triggerFrame moving on keeps that trigger from firing again.
  if (triggerIndex != -1 && triggerIndex < count && triggers[triggerIndex].frame == triggerFrame) {
    const int n = triggers[triggerIndex].callback;
    if (triggerIndex < count - 1) ++triggerIndex;
    if (n == kFadeOutCheck) std::printf("\n\n FADEOUT CHECK CALLBACK AT FRAME %d\n", static_cast<int>(triggerFrame));
    fire(n);
  }
  ++triggerFrame;
}

void Sequence::processCamera() {
  const int32_t i = cameraKeyIndex;
  if (i != -1 && i < cameraKeyCount && cameraKeys[i].frame == cameraFrame) placeCamera(i);
  ++cameraFrame;
}

void Sequence::placeCamera(int32_t i) {
  const CameraKey k = cameraKeys[i];
  const bool last = i == cameraKeyCount - 1;
  auto advance = [&] {
    if (!last) ++cameraKeyIndex;
  };
  auto heading = [](const CameraKey& key) { return static_cast<int16_t>(-0x4000 - key.heading); };
  // Kind 1 or 2 at the last key in use hands the view back through release, and at the first key
  // it is passed over; anywhere else it is placed like any other key.
  if (k.kind == 1 || k.kind == 2) {
    if (last) {
      if (cameraHooks.release) cameraHooks.release();
      return;
    }
    if (i == 0) {
      advance();
      return;
    }
  }
  // An escape jump without catch-up, or a missing place hook, passes keys over without moving the
  // camera.
  if ((escaped && !caughtUp) || !cameraHooks.place) {
    advance();
    return;
  }
  // A key of style 1 is snapped to. The move to the next key then lasts the gap between their
  // frames, so keys at 100 and 160 give 60 frames, unless the next key is itself style 1 and will
  // snap when it is reached.
  if (!last) {
    const CameraKey n = cameraKeys[i + 1];
    if (k.style == 1) cameraHooks.place(k.position, heading(k), k.pitch, 0, n.style);
    if (n.style != 1) {
      cameraHooks.place(n.position, heading(n), n.pitch, clampToInt32(int64_t{n.frame} - k.frame), n.style);
    }
    advance();
  } else if (k.style == 1) {
    cameraHooks.place(k.position, heading(k), k.pitch, 0, 0);
  }
}

void Sequence::processTracks() {
  for (BgTrack& t : bgTracks) stepLayer(t, currentFrame);
  for (SpriteTrack& t : spriteTracks) stepSprite(t, currentFrame);
  for (TextTrack& t : textTracks) stepText(t, currentFrame);
  if (fadeLists.empty()) return;
  const std::vector<FadeKey>& list = fadeLists.front();
  const int cur = currentKey(list, currentFrame);
  if (cur < 0) {
    fade = 1.0f;
    return;
  }
  const FadeKey& k = list[cur];
  float value = 1.0f;
  // value is the share of the duration that has passed: a key at 10 with duration 30 gives 0.5 at
  // frame 25. A duration of 0 jumps at once.
  if (k.duration != 0) {
    value = std::clamp(float(currentFrame - k.frame) / float(k.duration), 0.0f, 1.0f);
  }
  fade = k.direction == 0 ? 1.0f - value : value;
}

Sequence::SkipState Sequence::skipState(int64_t frame) const {
  SkipState s;
  if (skipLists.empty() || skipLists.front().empty()) return s;
  const std::vector<SkipKey>& list = skipLists.front();
  const int last = static_cast<int>(list.size()) - 1;
  const int cur = currentKey(list, frame);
  const int next = cur + 1;  // the first key when there is no current one
  // Before the first skip key, a skip goes to that key. At a key before the last that is not an
  // escape point, it goes to the next key. At the last key or at an escape point, the target stays
  // -1 and a skip ends the sequence.
  if (cur < 0) {
    s.target = list[0].frame;
  } else if (cur < last && list[cur].kind != 2) {
    s.target = list[next].frame;
  }
  for (const SkipKey& k : list) {
    if (k.kind == 2) s.escapeFrame = k.frame;
  }
  // Before the first key, the first key's catch-up flags serve as the current ones; the after-jump
  // flags stay true when there is no next key.
  const SkipKey& now = list[std::max(cur, 0)];
  s.skippable = cur >= 0 && now.kind != 2 && now.skippable != 0;
  s.escapable = cur < 0 || now.kind == 1;
  s.catchUpCameraNow = now.cameraCatchUp != 0;
  s.catchUpTriggersNow = now.triggerCatchUp != 0;
  if (next <= last) {
    s.catchUpCameraAfterJump = list[next].cameraCatchUp != 0;
    s.catchUpTriggersAfterJump = list[next].triggerCatchUp != 0;
  }
  return s;
}

void Sequence::catchUpCamera(int64_t upTo) {
  // The walk stops at the earliest of upTo, the end of the camera keys and 32768 frames on. With
  // cameraFrame 10, upTo 500 and the last key at 200, it walks to 201 and then jumps to 500.
  const int64_t moving = std::min({upTo, cameraEnd(), cameraFrame + kMaxCatchUpFrames});
  while (cameraFrame < moving) {
    processCamera();
    if (cameraHooks.tick) cameraHooks.tick();
  }
  cameraFrame = std::max(cameraFrame, upTo);
}

int64_t Sequence::cameraEnd() const {
  int64_t end = 0;
  for (int32_t i = 0; i < cameraKeyCount; ++i) end = std::max(end, int64_t{cameraKeys[size_t(i)].frame} + 1);
  return end;
}

bool Sequence::catchUpTriggers(int64_t upTo) {
  const uint32_t playsBefore = plays;
  while (playing && plays == playsBefore) {
    // triggerFrame leaps to the next trigger's frame, never backwards, or stops at upTo; the
    // trigger at upTo itself is left for update's own step.
    triggerFrame = std::max(triggerFrame, std::min(upTo, nextTriggerFrame()));
    if (triggerFrame >= upTo) break;
    processCallbacks();
  }
  return playing && plays == playsBefore;
}

int64_t Sequence::nextTriggerFrame() const {
  if (triggerIndex < 0 || triggerIndex >= static_cast<int32_t>(triggers.size())) return INT64_MAX;
  const int64_t frame = triggers[size_t(triggerIndex)].frame;
  return frame >= triggerFrame ? frame : INT64_MAX;
}

bool Sequence::updateSkip(bool pressed, bool held, bool escape, bool keepGoing) {
  // Cleared each frame; placeCamera reads it so that an escape jump still places keys once it has
  // caught up.
  caughtUp = false;
  if (skipLists.empty()) return false;
  const SkipState s = skipState(currentFrame);
  if (s.catchUpCameraNow) catchUpCamera(currentFrame);
  if (s.catchUpTriggersNow && !catchUpTriggers(currentFrame)) return false;

  bool jump = false;
  // Holding skip for 36 ticks in a row escapes, and letting go restarts the count; keepGoing turns
  // escape off.
  if (s.escapable && !keepGoing) {
    bool escapeNow = escape;
    if (held) {
      if (++holdTicks >= kEscapeHoldTicks) {
        holdTicks = 0;
        escapeNow = true;
      }
    } else {
      holdTicks = 0;
    }
    if (escapeNow) escaped = jump = true;
  }
  if (!jump) {
    if (skipping || escaped) {
      jump = true;
    } else if (pressed) {
      // While a subtitle is printing, a press only asks the comic screen to finish it.
      if (subtitlePrinting) {
        finishPrinting = true;
        return false;
      }
      if (!s.skippable) return false;
      skipping = jump = true;
    } else {
      return false;
    }
  }

  const int32_t j = escaped ? s.escapeFrame : s.target;
  std::printf("skipToPoint: %d\n", j);
  // -1 is "no further point"; a point before the first frame, from a
  // damaged file, ends the sequence too rather than playing it from there.
  if (j < 0) {
    // Stepping past the current frame and returning true makes update finish, unless keepGoing is
    // set.
    ++currentFrame;
    return true;
  }
  currentFrame = j;
  if (s.catchUpCameraAfterJump || escaped) {
    catchUpCamera(j);
    caughtUp = true;
  }
  if (s.catchUpTriggersAfterJump) {
    if (!catchUpTriggers(j)) return false;
    caughtUp = true;
  }
  if (!playing) return false;
  processTracks();
  // Landing on the frame before endFrame reports the end, so update finishes at once.
  return j == endFrame - 1;
}
