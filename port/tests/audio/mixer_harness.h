// Pulls mix buffers straight from the mixer: the audio device is opened on
// SDL's dummy driver and kept paused, so the audio thread never mixes and
// every buffer a test sees is one it asked for.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "audio/audio.h"

namespace audiotest {

// Interleaved stereo frames: [2 * i] left, [2 * i + 1] right.
using Frames = std::vector<int16_t>;

// One buffer of `frames` frames, mixed under the device lock.
inline Frames pull(int frames = kAudioBufferFrames) {
  Frames out(static_cast<size_t>(frames) * 2, 0x5555);  // garbage the mixer must clear
  SDL_LockAudioDevice(AudioDevice::id());
  AudioDevice::mix(nullptr, reinterpret_cast<uint8_t*>(out.data()), frames * 4);
  SDL_UnlockAudioDevice(AudioDevice::id());
  return out;
}

// A freshly opened, paused device with the module's start values.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZOQ_HEADLESS", "1", 1);
    Audio_Shutdown();
    ASSERT_TRUE(Audio_Init());
    SDL_PauseAudioDevice(AudioDevice::id(), 1);
    Audio_SetSfxVolume(0.8f);
    Audio_SetMusicVolume(0.8f);
    Audio_PcmEnd();
    Audio_SwapMusic(nullptr);
  }
  void TearDown() override { Audio_Shutdown(); }
};

}  // namespace audiotest
