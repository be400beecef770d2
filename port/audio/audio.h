// The audio device and its mixer: effect channels, the music stream and the
// movie sound queue.
#pragma once

// Opens the audio device; false when there is none.
bool Audio_Init();
// Pauses or resumes the effect channels; HUD samples keep playing.
void Audio_SetSfxPaused(bool paused);
bool Audio_SfxPaused();
// State of the music stream.
bool Audio_MusicPlaying();
double Audio_MusicPosition();
