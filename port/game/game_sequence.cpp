// Cutscene sequences on the game: starting, the per-tick step, retiring and
// the skip keys. A sequence that is replaced or stopped, even from inside
// one of its own callbacks, is never freed at once: it goes to the retired
// list, which the next sequence step empties.
#include <SDL_scancode.h>

#include <cstdio>

#include "engine/gamefs.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"

namespace {
constexpr unsigned kOpaqueBlack = 0x000000FF;
}  // namespace

Sequence* Game::startSequence(const std::string& fileName, bool loop, bool barsIn) {
  GameFs fs;
  auto next = std::make_unique<Sequence>();
  if (!fs.open(dataDir) || !next->load(fs, fileName)) {
    std::fprintf(stderr, "sequence %s not found\n", fileName.c_str());
    return nullptr;
  }
  std::printf("\n**********\nLoading Sequence %s\n**********\n", fileName.c_str());
  stopSequence();
  if (!cutsceneCamera.active) gameCamera(cutsceneCamera.pos, cutsceneCamera.yaw, cutsceneCamera.pitch);
  next->cameraHooks.place = [this](const int32_t* position, int16_t heading, int16_t pitch, int32_t frames,
                                   int32_t style) { cutsceneCamera.place(position, heading, pitch, frames, style); };
  next->cameraHooks.release = [this] { cutsceneCamera.active = false; };
  next->cameraHooks.tick = [this] { cutsceneCamera.tick(); };
  cutsceneCamera.active = !next->cameraKeys.empty();
  // One that a callback of the old sequence started in the meantime.
  if (sequence) retiredSequences.push_back(std::move(sequence));
  sequence = std::move(next);
  widescreen.on = true;
  widescreen.direction = barsIn ? 1 : -1;
  Sequence* started = sequence.get();
  comic.end();
  if (!started->bgTracks.empty()) comic.begin(*started, world.cycle);
  started->play(loop);
  skipRequest = escapeRequest = false;
  return started;
}

void Game::stopSequence() {
  Sequence* current = sequence.get();
  if (!current) return;
  current->stop();
  if (sequence.get() == current) retireSequence();
}

void Game::retireSequence() {
  if (!sequence) return;
  retiredSequences.push_back(std::move(sequence));
  widescreen.on = cutsceneKept;
  widescreen.direction = -1;
  if (!widescreen.on) cutsceneCamera.active = false;
  comic.stop(retiredSequences.back()->keepPage);
}

void Game::updateSequence() {
  retiredSequences.clear();
  const bool skip = skipRequest, escape = escapeRequest;
  skipRequest = escapeRequest = false;
  Sequence* current = sequence.get();
  if (!current) return;
  // The capture harness's input holds no key.
  const bool held = !scripted && (Host_KeyDown(SDL_SCANCODE_SPACE) || Host_MouseDown(0));
  const bool playing = current->update(skip, held, escape, false);
  if (sequence.get() != current) return;
  if (playing) {
    comic.process(*current);
    cutsceneCamera.tick();
  } else {
    retireSequence();
  }
}

void Game::renderCutscene(int width, int height) {
  // The page leaves parts of the window open; the scene behind must not
  // show through them.
  if (comic.backdrop) {
    Hud_Begin(width, height);
    Hud_Rect(0, 0, static_cast<float>(width), static_cast<float>(height), kOpaqueBlack);
    Hud_End();
  }
  comic.render(width, height);
}
void Game::unloadSequence() { comic.end(); }

bool Game::cutsceneKey(int scancode) {
  if (!sequence) return false;
  switch (scancode) {
    case SDL_SCANCODE_F:
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_KP_ENTER:
      skipRequest = true;
      return true;
    case SDL_SCANCODE_ESCAPE:
      escapeRequest = true;
      return true;
    default:
      return false;
  }
}
