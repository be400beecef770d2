#include "audio/audio.h"

#include <atomic>

namespace {
std::atomic<bool> g_sfxPaused{false};
}

bool Audio_Init() { return false; }

void Audio_SetSfxPaused(bool paused) { g_sfxPaused = paused; }

bool Audio_SfxPaused() { return g_sfxPaused; }

bool Audio_MusicPlaying() { return false; }

double Audio_MusicPosition() { return 0.0; }
