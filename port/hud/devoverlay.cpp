/*
 * Builds the two developer overlay panels as lists of coloured text lines read from a const Game,
 * then draws them as translucent boxes of text. A local Panel collects header and row lines in
 * order, and take() hands the list over once it is complete. The left panel shows performance,
 * position and world state. The right panel shows the player's vehicle when he has one, else the
 * player on foot, followed by population and audio figures. DevOverlay_Draw builds each list,
 * measures its widest line, puts the left box 16 pixels from the window's left edge and ends the
 * right box 16 pixels from its right edge.
 */
#include "hud/devoverlay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "audio/audio.h"
#include "effects/particles.h"
#include "engine/hud.h"
#include "game/game.h"

namespace {

constexpr uint32_t kHeaderColour = 0xF2C230FF;
constexpr uint32_t kRowColour = 0xE6E8EEFF;
constexpr uint32_t kPanelColour = 0x0B0D12C0;
constexpr float kTextSize = 0.8f;

class Panel {
 public:
  void header(const char* text) { lines_.push_back({text, kHeaderColour}); }
  // Longer output is cut to 255 bytes.
  __attribute__((format(printf, 2, 3))) void row(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    lines_.push_back({buffer, kRowColour});
  }
  // Moves the collected lines out, so each Panel is meant to be taken once, after its last row.
  std::vector<DevOverlayLine> take() { return std::move(lines_); }

 private:
  std::vector<DevOverlayLine> lines_;
};

// Any index outside the vehicle list, such as a negative one, yields null, and every caller then
// treats the player as on foot.
const Vehicle* playerCar(const Game& game) {
  const int32_t index = game.playerVehicle;
  if (index < 0 || index >= static_cast<int32_t>(game.vehicles.size())) return nullptr;
  return &game.vehicles[static_cast<size_t>(index)];
}

// The model's name without a trailing ".vehicle" (a name of just those
// eight characters stays), or "?" for a model outside the loaded table.
std::string modelName(const Game& game, int32_t model) {
  if (model < 0 || static_cast<size_t>(model) >= game.vehicleInfos.size()) return "?";
  std::string name = game.vehicleInfos[static_cast<size_t>(model)].name();
  constexpr std::string_view kSuffix = ".vehicle";
  if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) name.resize(name.size() - kSuffix.size());
  return name;
}

const char* cameraName(const Game& game) {
  if (game.freeCamOn) return "free (mod)";
  if (game.player.dead) return "death";
  return playerCar(game) ? "car" : "on foot";
}

void vehicleLines(const Game& game, const Vehicle& car, Panel& panel) {
  panel.header("VEHICLE");
  panel.row("%s  (#%d, palette %d)", modelName(game, car.model).c_str(), car.model, car.colour);
  // Speed is fixed point with 4096 per unit, then scaled by 3.6: a speed() of 40960 gives 10,
  // shown as 36 km/h.
  panel.row("%.0f km/h   gear %d", car.speed() / 4096.0f * 3.6f, car.gear);
  const Vehicle::SoundState sound = car.soundState();
  // The shift drops the 12 fraction bits, so an rpm of 0x3000 is shown as 3.
  panel.row("rpm %d / %d   %s", sound.rpm >> 12, sound.maxRpm >> 12, car.physics ? "physics" : "simple");
  // A wrecked car shows only "(wrecked)", even when its health is also 30 or less.
  const char* suffix = car.dead ? "  (wrecked)" : car.health <= 30 ? "  (burning)" : "";
  panel.row("health %d%s", car.health, suffix);
  // The station name can be null, and it is then shown as "-".
  const char* station = game.radio.stationName(game.radio.selected);
  panel.row("radio %s   volume %d", station ? station : "-", game.radio.volumeLevel);
}

void playerLines(const Game& game, Panel& panel) {
  const Player& player = game.player;
  panel.header("PLAYER");
  panel.row("%.1f units/s   level %d", player.currentSpeed() / 4096.0f, player.gait);
  panel.row("%s%s", player.onGround ? "on ground" : "in the air", player.dead ? "   dead" : "");
}

void drawPanel(const std::vector<DevOverlayLine>& lines, float x, float maxWidth) {
  const float lineHeight = Hud_LineHeight(kTextSize);
  // The box reaches 8 pixels past the text on each side and 6 pixels above and below it, since
  // text starts at y 16 and the box at 10; its height grows with the line count.
  Hud_Rect(x - 8, 10, maxWidth + 16, static_cast<float>(lines.size()) * lineHeight + 12, kPanelColour);
  for (size_t k = 0; k < lines.size(); ++k) {
    Hud_Text(x, 16 + static_cast<float>(k) * lineHeight, kTextSize, lines[k].colour, lines[k].text.c_str());
  }
}

float widest(const std::vector<DevOverlayLine>& lines) {
  float width = 0;
  for (const DevOverlayLine& line : lines) width = std::max(width, Hud_TextWidth(line.text.c_str(), kTextSize));
  return width;
}

}  // namespace

std::vector<DevOverlayLine> DevOverlay_LeftPanel(const Game& game) {
  Panel panel;
  panel.header("PERFORMANCE");
  panel.row("%.0f fps   tick %u   speed x%.2f%s", game.fps, game.tickCount, game.gameSpeed,
            game.paused ? "   paused" : "");
  const WorldRenderer::Stats stats = game.world.stats();
  panel.row("blocks %zu   draws %zu   objects %d", stats.blockCount, stats.drawCount, stats.objectTotal);

  panel.header("POSITION");
  int focus[3];
  game.focus(focus);
  // Coordinates are fixed point with 4096 per unit, so 8192 prints as 2.00.
  panel.row("%.2f  %.2f  %.2f", focus[0] / 4096.0f, focus[1] / 4096.0f, focus[2] / 4096.0f);
  int cx = 0, cy = 0;
  Collision::cellOfPos(focus[0], focus[1], cx, cy);
  const Vehicle* car = playerCar(game);
  const int heading = car ? car->heading() : game.player.heading();
  // Heading is a 16-bit turn, so 16384 prints as 90 degrees.
  panel.row("cell %d, %d   heading %.0f", cx, cy, heading * 360.0f / 65536.0f);
  const std::string zone = game.traffic.zoneName(focus[0], focus[1]);
  panel.row("zone %s", zone.empty() ? "-" : zone.c_str());

  panel.header("WORLD");
  const TimeCycle& cycle = game.world.cycle;
  const uint32_t clock = static_cast<uint32_t>(cycle.time);
  // The clock holds hours in its upper bits and the fraction of an hour in the low 12 bits: 0xC800
  // gives 12 hours and (0x800 * 60) >> 12 = 30 minutes, so 12:30.
  panel.row("time %02u:%02u%s   weather %d -> %d%s   rain %.2f", clock >> 12, ((clock & 0xFFF) * 60) >> 12,
            game.clockRunning ? "" : " (frozen)", cycle.weatherFrom, cycle.weatherTo,
            game.weather.forcedKind != Weather::kNoForce ? " (forced)" : "",
            cycle.values[TimeCycle::kRain] / 4096.0f);
  panel.row("camera %s", cameraName(game));
  // Reports the obstruction count of the camera that matches the player's state, the car camera
  // while he has a vehicle.
  if (car) {
    panel.row("car cam blocked %u frames", game.carCam.obstruction.blockedTicks);
  } else {
    panel.row("ped cam blocked %u frames", game.pedCam.obstruction.blockedTicks);
  }
  return panel.take();
}

std::vector<DevOverlayLine> DevOverlay_RightPanel(const Game& game) {
  Panel panel;
  if (const Vehicle* car = playerCar(game)) {
    vehicleLines(game, *car, panel);
  } else {
    playerLines(game, panel);
  }

  panel.header("POPULATION");
  int down = 0, evading = 0;
  for (const Pedestrians::Ped& ped : game.peds.peds) {
    // Any ped whose deathTicks is zero or more counts as down.
    if (ped.deathTicks >= 0) ++down;
    evading += ped.evaded;
  }
  panel.row("peds %d / %d   down %d   evading %d", game.peds.alive(), game.peds.cap, down, evading);
  panel.row("vehicles %zu   moving traffic %d / %d", game.vehicles.size(), static_cast<int>(game.traffic.drivers.size()),
            game.traffic.carCap);
  panel.row("loose props %d   emitters %d", static_cast<int>(game.propDynamics.loose.size()),
            static_cast<int>(TheParticles().emitters.size()));

  panel.header("AUDIO");
  panel.row("sound voices %d / 32", Audio_SfxActive());
  panel.row("music %s   %.1f s", Audio_MusicPlaying() ? "playing" : "stopped", Audio_MusicPosition());
  return panel.take();
}

void DevOverlay_Draw(const Game& game, int width) {
  const std::vector<DevOverlayLine> left = DevOverlay_LeftPanel(game);
  drawPanel(left, 16, widest(left));
  const std::vector<DevOverlayLine> right = DevOverlay_RightPanel(game);
  const float rightWidth = widest(right);
  // The right box starts its width plus 16 pixels left of the window's right edge, so that its
  // text ends 16 pixels from that edge.
  drawPanel(right, static_cast<float>(width - 16) - rightWidth, rightWidth);
}
