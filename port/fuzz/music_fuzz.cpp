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
#include "engine/le.h"

namespace {

const std::string& scratchPath() {
  static const std::string path = [] {
    for (const char* dir : {"/dev/shm", "/tmp"}) {
      std::string p = std::string(dir) + "/music_fuzz_XXXXXX";
      const int fd = mkstemp(p.data());
      if (fd < 0) continue;
      close(fd);
      return p;
    }
    std::abort();
  }();
  static const bool removedAtExit = std::atexit([] { unlink(scratchPath().c_str()); }) == 0;
  (void)removedAtExit;
  return path;
}

void writeScratch(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(scratchPath().c_str(), "wb");
  if (!f) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void check(bool ok) {
  if (!ok) std::abort();
}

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
    for (size_t k = kAudioBufferFrames * 4; k < buffer.size(); ++k) check(buffer[k] == 0xA5);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeScratch(data, size);
  AudioTrackInfo info;
  if (Audio_Probe(scratchPath(), &info)) {
    check(info.rate > 0 && (info.channels == 1 || info.channels == 2));
    check(std::isfinite(info.length) && info.length >= 0.0);
    if (openDevice()) {
      const double start = size > 0 ? data[size - 1] / 16.0 : 0.0;
      if (Audio_PlayMusic(scratchPath(), size % 2 == 0, start)) {
        check(Audio_MusicPosition() >= 0.0);
        mixSome(6);
        Audio_StopMusic();
      }
    }
  }

  RadioDat dat;
  const uint32_t count = size >= 8 ? le32(data + 4) : 0;
  if (RadioDat::decode(std::span(data, size), count, dat)) {
    check(dat.stations.size() == count && dat.selected >= 0 && static_cast<uint32_t>(dat.selected) < count);
    check(dat.volume >= 0 && dat.volume <= Radio::kMaxVolume);
  }
  return 0;
}
