// Arbitrary bytes as a radio track: the probe and the stream (opened, started
// at a position taken from the input and mixed for a few buffers) must
// refuse or play, never read past the file or write past the mix buffer.
// The same bytes also go through the radio.dat reader.
#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/music.h"
#include "audio/radio.h"
#include "fuzz/scratch_file.h"
#include "engine/le.h"

namespace {

// A paused device on SDL's dummy driver: only this target mixes.
bool openDevice() {
  static const bool open = [] {
    setenv("ZOQ_HEADLESS", "1", 1);
    if (!Audio_Init()) return false;
    SDL_PauseAudioDevice(AudioDevice::id(), 1);
    return true;
  }();
  return open;
}

void mixSome(int buffers) {
  std::vector<uint8_t> buffer(kAudioBufferFrames * 4 + 16, 0xA5);
  for (int i = 0; i < buffers && Audio_MusicPlaying(); ++i) {
    SDL_LockAudioDevice(AudioDevice::id());
    AudioDevice::mix(nullptr, buffer.data(), kAudioBufferFrames * 4);
    SDL_UnlockAudioDevice(AudioDevice::id());
    for (size_t k = kAudioBufferFrames * 4; k < buffer.size(); ++k) fuzzscratch::check(buffer[k] == 0xA5);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& scratch = fuzzscratch::path("music_fuzz");
  fuzzscratch::write(scratch, data, size);
  AudioTrackInfo info;
  if (Audio_Probe(scratch, &info)) {
    fuzzscratch::check(info.rate > 0 && (info.channels == 1 || info.channels == 2));
    fuzzscratch::check(std::isfinite(info.length) && info.length >= 0.0);
    if (openDevice()) {
      const double start = size > 0 ? data[size - 1] / 16.0 : 0.0;
      if (Audio_PlayMusic(scratch, size % 2 == 0, start)) {
        fuzzscratch::check(Audio_MusicPosition() >= 0.0);
        mixSome(6);
        Audio_StopMusic();
      }
    }
  }

  RadioDat dat;
  const uint32_t count = size >= 8 ? le32(data + 4) : 0;
  if (RadioDat::decode(std::span(data, size), count, dat)) {
    fuzzscratch::check(dat.stations.size() == count && dat.selected >= 0 && static_cast<uint32_t>(dat.selected) < count);
    fuzzscratch::check(dat.volume >= 0 && dat.volume <= Radio::kMaxVolume);
  }
  return 0;
}
