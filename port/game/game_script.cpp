// The services the mission scripts use on the game: the blip list, script
// props, the sinking-car minigame's wiring and the mission overlay.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/sound.h"
#include "engine/hud.h"
#include "engine/tbq.h"
#include "game/game.h"

namespace {

constexpr int32_t kStoryBlipLimit = 0x3FFFFFFF;  // above: a plug-in's blip
constexpr int16_t kStoryRadarSprite = 106;
// Each story blip added raises blipStagger by kStaggerStep, up to kStaggerMax (12288). stepBlips
// lowers it by the same step each tick. Blips added together therefore start further back in their
// hidden phase and pop in one after another.
constexpr int16_t kStaggerStep = 410;
constexpr int16_t kStaggerMax = 0x3000;
constexpr int16_t kSettled = 4096;
constexpr int kSinkingCarCamera = -40960;
constexpr int kSplashHeight = -30720;
constexpr int kSplashSize = 8;
constexpr int kDrownDamage = 1000;
constexpr int kWinLoseFont = 5;

// One tick of a new story blip's pop-in: hidden while the stagger runs out,
// then a jump to twice its size and a shrink back to 4096.
void popStep(Game::Blip& blip) {
  // Worked for a blip added at a stagger of 410: popPhase starts at -8602 and goes to -8193 and
  // then 0 while hidden. It then shows at 2867 and 5734, jumps to 8192 and falls by 819 a tick
  // (7373, 6554, …) until it settles on 4096, where stepBlips stops calling this.
  int p = blip.popPhase;
  if (p < -8192) {
    blip.radarScale = 0;
    p = p < -8601 ? p + 409 : 0;
  } else if (p <= 0) {
    if (p < -5325) {
      p = 8192;
      blip.radarScale = 8192;
    } else {
      blip.radarScale = static_cast<int16_t>(2867 - p);
      p -= 2867;
    }
  } else if (p > 4096) {
    p = std::max(p - 819, 4096);
    blip.radarScale = static_cast<int16_t>(p);
  }
  blip.popPhase = static_cast<int16_t>(p);
}

}  // namespace

// A non-zero markerSize overrides the default; otherwise kind 1 gets the ground-marker size and
// every other kind the chevron size.
int32_t Game::markerSizeOf(const Blip& blip) {
  if (blip.markerSize != 0) return blip.markerSize;
  return blip.kind == 1 ? kGroundMarkerSize : kChevronSize;
}

void Game::addBlip(const int* position, uint32_t colour, int id, int kind) {
  // Removing first keeps at most one blip per id, so adding with an existing id replaces that blip
  // instead of duplicating it.
  removeBlip(id);
  Blip blip;
  std::copy(position, position + 3, blip.position);
  blip.colour = colour;
  blip.id = id;
  blip.kind = static_cast<uint8_t>(kind);
  // Ids at or below the limit, negative ones included, get the story radar sprite and the
  // staggered pop-in. The radarScale of 4096 set here is overwritten with 0 by the first popStep.
  if (id <= kStoryBlipLimit) {
    blip.radarSprite = kStoryRadarSprite;
    blip.popPhase = static_cast<int16_t>(-blipStagger - 8192);
    blip.radarScale = 4096;
    blipStagger = static_cast<int16_t>(std::min(blipStagger + kStaggerStep, int{kStaggerMax}));
  }
  // Pushing may reallocate, so references into blips, such as the one addChevron returns, last
  // only until the next add or remove.
  blips.push_back(blip);
}

Game::Blip& Game::addChevron(const int* position, uint32_t colour, int id, int headingDegrees, int style,
                             int colourId, int radarMode, int size) {
  addBlip(position, colour, id, 5);
  Blip& blip = blips.back();
  // The marker colour is colourId minus 5 kept to a byte (7 gives 2, 3 wraps to 254), while the
  // radar keeps colourId itself.
  blip.markerColour = static_cast<uint8_t>((colourId - 5) & 0xFF);
  blip.radarColour = static_cast<uint8_t>(colourId & 0xFF);
  blip.onRadar = radarMode == 0 || radarMode == 1;
  // Degrees become 16-bit angle units at 182 per degree, with 180 subtracted first: 270 gives 90 ×
  // 182 = 16380, close to a quarter turn of 16384.
  blip.chevronHeading = static_cast<int16_t>((headingDegrees - 180) * 182);
  blip.chevronStyle = static_cast<uint8_t>(style & 0xFF);
  blip.markerSize = size;
  return blip;
}

void Game::removeBlip(int id) {
  std::erase_if(blips, [id](const Blip& blip) { return blip.id == id; });
}

void Game::stepBlips() {
  // Decays by one step a tick and is clamped at 0. Blips with radarSprite -1, or already at
  // kSettled, are not stepped.
  if (blipStagger > 0) blipStagger = static_cast<int16_t>(blipStagger < kStaggerStep ? 0 : blipStagger - kStaggerStep);
  for (Blip& blip : blips)
    if (blip.radarSprite != -1 && blip.popPhase != kSettled) popStep(blip);
}

Game::ScriptProp* Game::scriptProp(int id) {
  // The pointer points into scriptProps and stays valid only until that vector changes; the first
  // prop with the id wins.
  const auto found = std::ranges::find(scriptProps, id, &ScriptProp::id);
  return found != scriptProps.end() ? &*found : nullptr;
}

Vehicle* Game::vehicleById(uint32_t id) {
  // Id 0 never matches, which fits spawnCar refusing to hand out id 0.
  if (id == 0) return nullptr;
  const auto found = std::find_if(vehicles.begin(), vehicles.end(), [id](const Vehicle& v) { return v.id == id; });
  return found == vehicles.end() ? nullptr : &*found;
}

void Game::removeScriptProp(int id) {
  std::erase_if(scriptProps, [id](const ScriptProp& prop) { return prop.id == id; });
}

void Game::renderScriptProps() {
  for (const ScriptProp& prop : scriptProps) {
    const Model* model = props.model(prop.model);
    if (model == nullptr) continue;
    // Heading and tilt are 16-bit angles with 32768 as half a turn, so a heading of 16384 gives a1
    // = π/2, c1 = 0 and s1 = 1. The tilt is applied with its sign reversed.
    const double a1 = static_cast<double>(prop.heading) * std::numbers::pi / 32768.0;
    const double a2 = -static_cast<double>(prop.tilt) * std::numbers::pi / 32768.0;
    const float c1 = static_cast<float>(std::cos(a1)), s1 = static_cast<float>(std::sin(a1));
    const float c2 = static_cast<float>(std::cos(a2)), s2 = static_cast<float>(std::sin(a2));
    // Laid out in OpenGL's column-major order: the first three columns hold the heading turn
    // combined with the tilt. Elements 12 to 14 hold the position, converted from fixed point at
    // 4096 per unit.
    const float matrix[16] = {c1,
                              -s1,
                              0,
                              0,
                              s1 * c2,
                              c1 * c2,
                              s2,
                              0,
                              -s1 * s2,
                              -c1 * s2,
                              c2,
                              0,
                              static_cast<float>(prop.position[0]) / 4096.0f,
                              static_cast<float>(prop.position[1]) / 4096.0f,
                              static_cast<float>(prop.position[2]) / 4096.0f,
                              1};
    PropLibrary::drawModel(model, matrix);
  }
}

bool Game::startSinkingCar(int style, MinigameResult<bool> callback) {
  sinkingCar.sound = minigameSound();
  sinkingCar.fade = [this](bool toBlack, int frames) {
    if (toBlack) {
      fade.toBlack(frames, nullptr);
    } else {
      fade.in(frames, nullptr);
    }
  };
  // A non-zero fade.step means a fade is still in progress.
  sinkingCar.fadeRunning = [this] { return fade.step != 0; };
  // The splash goes at the focus point's x and y but at a fixed height, with zero velocity.
  sinkingCar.splash = [this] {
    int at[3];
    focus(at);
    at[2] = kSplashHeight;
    const int still[3] = {};
    addWaterSplash(at, kSplashSize, still, -1);
  };
  // Shared so that whichever path reports takes it out first: the result
  // is heard once.
  auto held = std::make_shared<MinigameResult<bool>>(std::move(callback));
  const auto report = [held](bool passed) {
    const MinigameResult<bool> result = std::exchange(*held, nullptr);
    result(passed);
  };
  // The completion handler holds a copy of report, so it shares the same held callback as the
  // failure path below. A drowning costs kDrownDamage health and counts in the stats before the
  // result goes out.
  const bool started = sinkingCar.start(dataDir, style, [this, report](bool passed) {
    if (!passed) {
      player.takeDamage(kDrownDamage, true);
      stats.incFishesFed();
    }
    report(passed);
  });
  if (started) {
    startMinigameCam(kSinkingCarCamera);
    return true;
  }
  // A car that cannot start must not strand the story: the player counts
  // as escaped, and the minigame keeps no result to report later.
  sinkingCar.stop();
  report(true);
  return false;
}

std::u16string Game::mainText(int id) const {
  // Negative or out-of-range ids give an empty string.
  if (id < 0 || size_t(id) >= mainTextTable.size()) return {};
  return TbqFile::trimmed(mainTextTable[size_t(id)]);
}

void Game::showObjective(const std::u16string& text, int ticks) {
  // widescreen.on is cutscene mode.
  const bool barsUp = widescreen.on && (widescreen.direction > 0 || widescreen.amount >= 1.0f);
  hudText.displayObjective(text, static_cast<uint32_t>(ticks), true, barsUp, widescreen.on);
}

void Game::showWinLose(const std::u16string& text, int ticks) {
  hudText.displayWinLose(text, kWinLoseFont, static_cast<uint32_t>(ticks), true, true);
}

void Game::renderMissionHud(int width, int height) {
  // Drawn in order: the fade covers the scene, the widescreen bars go over it and the HUD sprites
  // go on top. The fade alpha is clamped to 1 and scaled to 0..255, so 0.5 gives 127, which draws
  // the rect black at that opacity.
  if (fade.alpha > 0.0f) {
    Hud_Begin(width, height);
    const unsigned alpha = static_cast<unsigned>(255.0f * std::min(fade.alpha, 1.0f));
    Hud_Rect(0, 0, static_cast<float>(width), static_cast<float>(height), alpha);
    Hud_End();
  }
  renderWidescreenBars(width, height);
  HudText::RenderSprites(width, height);
}

void Game::renderWidescreenBars(int width, int height) const {
  // A zero width would divide by zero below, and an amount of 0 draws nothing.
  if (widescreen.amount <= 0.0f || width <= 0 || height <= 0) return;
  // Attributes and both matrices are pushed here and popped at the end, so the caller's GL state
  // comes back as it was.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The view is 1024 wide and centred on y 384, with a height scaled by the window's aspect.
  // 1024×768 gives e = 384 and y 0..768; 1280×720 gives e = 288 and y 96..672, so less of each bar
  // (0..133 and 643..776) is in view.
  const double e = static_cast<double>(height) * 512.0 / static_cast<double>(width);
  glOrtho(0, 1024, 384 - e, 384 + e, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // widescreen.amount doubles as the bars' opacity through the blend.
  glColor4f(0, 0, 0, widescreen.amount);
  glBegin(GL_QUADS);
  for (const float y0 : {0.0f, 643.0f}) {
    const float y1 = y0 == 0.0f ? 133.0f : 776.0f;
    glVertex2f(0, y0);
    glVertex2f(1024, y0);
    glVertex2f(1024, y1);
    glVertex2f(0, y1);
  }
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
