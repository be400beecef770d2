// The first mission: its start, its per-tick threads and the step
// operations every phase shares.
#include "story/dova01.h"

#include <algorithm>

#include "game/game.h"

namespace {
// Sequence callbacks the player's keys and the end fire.
constexpr int kSequenceEnded = 27;
constexpr int kSequenceSkipped = 28;
constexpr int kSequenceEscaped = 29;
}  // namespace

// Only the exact name "dova01" gives a mission; any other name gives null.
std::unique_ptr<Mission> Mission_Create(const std::string& name) {
  if (name == "dova01") return std::make_unique<DovA01>();
  return nullptr;
}

DovA01::~DovA01() = default;

void DovA01::start(Game& game) {
  // Stored first, because every step operation reaches the world through it.
  this->game = &game;
  loadText(game.dataDir, "DOV_A01");  // without the table every mission text is empty
  cutsceneModeOn();
  game.fade.toBlack(1, nullptr);
  wait(2, [this] { init(); });
}

void DovA01::onFrame(Game& game) {
  // The door passage ticks before the help processes on each frame.
  door.tick(game);
  inWaterHelp.tick();
  findCarHelp.tick();
  secondHelp.tick();
  safehouseHelp.tick();
}

std::u16string DovA01::missionText(int id) const {
  // Ids from kFirstText up come from the table loaded in start; lower ids come from the game's
  // main table.
  return id >= kFirstText ? text(id) : game->mainText(id);
}

Sequence* DovA01::play(const char* file, Step step, bool skippable) {
  Sequence* sequence = game->startSequence(file, false, true);
  // A sequence that fails to start still moves the mission on, so the chain of steps never stalls.
  if (!sequence) {
    wait(1, std::move(step));
    return nullptr;
  }
  // The step runs on the tick after the event, not inside it.
  auto later = owned([this, step] { wait(1, step); });
  sequence->setCallback(kSequenceEnded, later);
  sequence->setCallback(kSequenceSkipped, later);
  // Escape goes to portEnd and skips the rest of the opening.
  if (skippable) sequence->setCallback(kSequenceEscaped, owned([this] { wait(1, [this] { portEnd(); }); }));
  return sequence;
}

void DovA01::fadeToBlack(int frames, Step step) {
  game->fade.toBlack(frames, nullptr);
  // frames + 1 puts the step one tick after the fade's last frame; with a null step the call only
  // fades.
  if (step) wait(frames + 1, std::move(step));
}

void DovA01::fadeOutAndFadeIn(Step first, Step second, int frames) {
  // Once black, first runs; second runs frames ticks later; a fade in follows after another frames
  // ticks, and only while the level is still above 4095.
  whenBlack(
      [this, first = std::move(first), second = std::move(second), frames] {
        first();
        wait(frames, [this, second, frames] {
          second();
          wait(frames, [this, frames] {
            if (game->fade.level > 4095) game->fade.in(frames, nullptr);
          });
        });
      },
      frames);
}

// Black means a level from 65536 through 69631, since 65536 >> 12 is 16.
bool DovA01::fullyBlack() const { return (game->fade.level >> 12) == 16; }

void DovA01::whenBlack(Step step, int frames) {
  // Already black: the step runs now, inside this call.
  if (fullyBlack()) step();
  else fadeToBlack(frames, std::move(step));
}

void DovA01::addScriptProp(int id, int model, const int32_t* position, uint16_t heading) {
  Game::ScriptProp& prop = game->scriptProps.emplace_back();
  prop.id = id;
  prop.model = model;
  std::copy_n(position, 3, prop.position);
  prop.heading = heading;
}

bool DovA01::missionHelp(int id, unsigned frames) {
  return game->contextHelp.displayMissionHelpKey(*game, missionText(id), true, frames, true, nullptr);
}

void DovA01::cutsceneModeOn() {
  game->widescreen.on = true;
  game->cutsceneKept = true;
}

void DovA01::cutsceneModeOff() {
  game->widescreen.on = false;
  game->cutsceneKept = false;
}

void DovA01::cutsceneFlagOnly(bool on) { game->widescreen.on = on; }

void DovA01::barsIn() { game->widescreen.direction = 1; }

void DovA01::barsOut() { game->widescreen.direction = -1; }

void DovA01::sequenceCameraOff() { game->cutsceneCamera.active = false; }

Vehicle* DovA01::sceneVehicle(const SceneCar& car) const { return game->vehicleById(car.vehicle); }

void DovA01::failMission() { endMission(92, 70); }

void DovA01::endMission(int textId, int ticks) {
  // cancelAll runs last, after finished is set, and drops every step still waiting.
  cutsceneModeOff();
  game->showWinLose(game->mainText(textId), ticks);
  finished = true;
  cancelAll();
}

float DovA01::focusDistanceSquared(const int32_t* point) const {
  int32_t f[3];
  game->focus(f);
  // Each difference is scaled to world units before squaring, so points one unit apart give 1.0.
  const float dx = static_cast<float>(int64_t{f[0]} - point[0]) / 4096.0f;
  const float dy = static_cast<float>(int64_t{f[1]} - point[1]) / 4096.0f;
  return dx * dx + dy * dy;
}

int64_t DovA01::focusDistanceSquared64(const int32_t* point) const {
  int32_t f[3];
  game->focus(f);
  // Kept in 20.12, so points one unit apart give 16777216.
  const int64_t dx = int64_t{f[0]} - point[0];
  const int64_t dy = int64_t{f[1]} - point[1];
  return dx * dx + dy * dy;
}

// The flag that keeps the player's cars keeps the mission's.
void DovA01::keepVehicle(Vehicle& vehicle, bool keep) { vehicle.playerUsed = keep ? 1 : 0; }

Vehicle* DovA01::playerCar() const {
  // playerVehicle is an index into vehicles; a negative or out-of-range index gives null.
  if (game->playerVehicle < 0 || game->playerVehicle >= static_cast<int>(game->vehicles.size())) return nullptr;
  return &game->vehicles[static_cast<size_t>(game->playerVehicle)];
}
