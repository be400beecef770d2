// The sequence camera's moves between camera keys.
#include "base/fixedpoint.h"
#include "story/sequence.h"

using namespace fixedpoint;

namespace {

// Styles 0 and 2 ease by cosine, 3 and 4 move linearly, and 7 and 8 ease out; every other style,
// 1, 5 and 6 among them, eases in.
SequenceCamera::Easing easingOf(int32_t style) {
  switch (style) {
    case 0:
    case 2:
      return SequenceCamera::Cosine;
    case 3:
    case 4:
      return SequenceCamera::Linear;
    case 7:
    case 8:
      return SequenceCamera::EaseOut;
    default:
      return SequenceCamera::EaseIn;
  }
}

}  // namespace

void SequenceCamera::set(int i, int64_t value) {
  if (i < 3) {
    pos[i] = static_cast<int32_t>(value);
  } else if (i == 3) {
    yaw = static_cast<uint16_t>(value);
  } else {
    pitch = static_cast<uint16_t>(value);
  }
}

void SequenceCamera::place(const int32_t* position, int16_t heading, int16_t pitch_, int32_t frames, int32_t style) {
  // A timed move leaves active as it was; only a placement without frames sets it.
  if (frames <= 0) {
    for (int i = 0; i < 3; ++i) pos[i] = position[i];
    yaw = static_cast<uint16_t>(heading);
    pitch = static_cast<uint16_t>(pitch_);
    remaining = total = 0;
    active = true;
    return;
  }
  easing = easingOf(style);
  remaining = total = frames;
  const int32_t now[5] = {pos[0], pos[1], pos[2], yaw, pitch};
  for (int i = 0; i < 5; ++i) start[i] = now[i];
  for (int i = 0; i < 3; ++i) difference[i] = int64_t{position[i]} - now[i];
  difference[3] = angleDelta(static_cast<uint16_t>(heading), yaw);
  difference[4] = angleDelta(static_cast<uint16_t>(pitch_), pitch);
  for (int i = 0; i < 5; ++i) left[i] = difference[i];
}

void SequenceCamera::tick() {
  if (!active || remaining <= 0 || total <= 0) return;
  const int32_t r = remaining;
  const int32_t now[5] = {pos[0], pos[1], pos[2], yaw, pitch};
  // The linear step on the components in [from, to).
  auto linear = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      // Each frame takes what is left divided by the frames left, so the rounding ends exactly on
      // the target: 10 over 3 frames moves 3, 3, then 4.
      const int64_t step = left[i] / r;
      set(i, now[i] + step);
      left[i] -= step;
    }
  };
  if (easing == Cosine) {
    // The last frame sets the exact target, which drops the rounding of the curve.
    if (r == 1) {
      for (int i = 0; i < 5; ++i) set(i, start[i] + difference[i]);
    } else {
      // The angle starts at 0xC000 when r equals total and falls toward 0x4000; l maps the sine's
      // -4096..4096 onto 0..4096 of the way.
      const int32_t angle = static_cast<int32_t>(int64_t{r} * 0x8000 / total) + 0x4000;
      const int64_t l = (sinFloor4096F(angle) + 4096) >> 1;
      for (int i = 0; i < 5; ++i) set(i, start[i] + ((difference[i] * l) >> 12));
    }
  } else if (easing == Linear) {
    linear(0, 5);
  } else {
    linear(3, 5);
    // e is the number of frames left after this one, so the last frame has e 0 and g 4096, which
    // is the target. With total 4, ease out gives g 1792 on the first frame and ease in gives 256.
    // Angles move linearly meanwhile.
    const int64_t e = r - 1;
    int64_t g;
    if (easing == EaseOut) {
      const int64_t h = 4096 * e / total;
      g = 4096 - h * h / 4096;
    } else {
      const int64_t h = 4096 * (total - e) / total;
      g = h * h / 4096;
    }
    for (int i = 0; i < 3; ++i) set(i, start[i] + ((g * difference[i]) >> 12));
  }
  remaining -= 1;
}
