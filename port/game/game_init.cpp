// Loading the game under the loading screen, and its shutdown.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "audio/sound.h"
#include "combat/weaponhud.h"
#include "engine/datafile.h"
#include "engine/gamefs.h"
#include "engine/gametext.h"
#include "engine/hud.h"
#include "engine/spriteset.h"
#include "engine/tbq.h"
#include "game/game.h"
#include "engine/lookups.h"
#include "base/random.h"
#include "hud/loadingscreen.h"
#include "plugins/plugins.h"

namespace {

// The loading screen with the abort check that every loading step begins
// with. Shut down on every way out of Game::init.
class LoadingSteps {
 public:
  // Holds a reference to the game's abort flag, so an abort seen by any step stays on the game
  // after init returns.
  explicit LoadingSteps(bool& aborted) : aborted_(aborted) {}
  // Shuts the loading screen on every return from Game::init, early false returns included.
  ~LoadingSteps() { screen.shutdown(); }
  LoadingSteps(const LoadingSteps&) = delete;
  LoadingSteps& operator=(const LoadingSteps&) = delete;

  // False when the window has been closed, now or earlier.
  bool step() {
    // Once aborted, every later step fails at once without presenting another frame.
    if (aborted_) return false;
    if (!screen.present()) aborted_ = true;
    return !aborted_;
  }

  LoadingScreen screen;

 private:
  bool& aborted_;
};

void report(const char* line) { std::fputs(line, stderr); }

// Steam vents' emitter: 15 particles of sheet 21 at scale 7.
constexpr int kSteamCapacity = 15;
constexpr int kSteamScale = 0x70000;
constexpr uint8_t kSteamSheet = 21;

}  // namespace

bool Game::init(const std::string& data, const std::string& mods) {
  // The loading steps only keep a reference, so resetting loadAborted below still takes effect.
  LoadingSteps load(loadAborted);
  // Missing artwork is only reported; loading goes on with whatever the screen managed to load.
  if (!load.screen.init(data)) report("loading artwork incomplete: SS_Loading / loading background unavailable\n");

  // Cleared before the first step, so an abort left from an earlier init does not end this one at
  // once.
  loadAborted = false;
  if (!load.step()) return false;

  RandInit(0);
  // With explosions not held, queueExplosion queues every record without the duplicate test.
  explosionsHeld = false;
  dataDir = data;
  modsDir = mods;

  // The gameplay tables are required. Without them init fails, after reporting the file's problem
  // against its expected size and magic.
  if (!LoadGameplayTables(dataDir)) {
    report("gameplay_tables.bin missing or invalid: port the game again with the Dizoda\n");
    const std::string tables = dataDir + "/gameplay_tables.bin";
    Data_ReportProblem(tables, Data_ContentProblem(tables, GameplayTables::kFileSize, GameplayTables::kMagic));
    return false;
  }

  if (!load.step()) return false;
  // A failed world init ends the load with no report here; most later loaders only report and go
  // on.
  if (!world.init(dataDir)) return false;
  world.streamRadius = 1;

  if (!load.step()) return false;
  Hud_Init(dataDir);
  if (!GameText::Fonts().load(dataDir)) report("game fonts or font_tables.bin missing: no HUD text\n");
  if (!save.init(dataDir)) report("save_tables.bin missing or invalid: port the game again with the Dizoda\n");
  if (!comic.load(dataDir)) report("sequence image tables missing: no comic cutscenes\n");
  if (!pauseScreen.init(dataDir)) {
    const std::string why = SpriteSheet_Problem(dataDir, "SS_Hud.bin", "ss_hud.png", PauseScreen::kResumeSprite + 1);
    report((why + ": pause-screen artwork unavailable\n").c_str());
  }
  if (gameHud.init(dataDir)) {
    HudText::SetAlwaysLoaded(&gameHud.alwaysLoaded, gameHud.alwaysLoadedTexture, gameHud.atlasWidth,
                             gameHud.atlasHeight);
  } else {
    std::string why = SpriteSheet_Problem(dataDir, "SS_AlwaysLoaded.bin", "ss_alwaysloaded.png");
    if (why.empty()) why = dataDir + "/game.pak: radar map missing or invalid";
    report((why + ": no radar HUD\n").c_str());
  }
  hudText.help.sound = [](int sample, int volume) { TheSound().playHud(sample, volume); };

  if (!load.step()) return false;
  // The collision's prop library is set only when the props load.
  if (props.load()) {
    collision.propLibrary = &props;
  } else {
    report("prop definitions not found: no street furniture\n");
  }
  if (!collision.init(dataDir)) {
    report("world.bin not found: no collision\n");
    GameFs fs;
    fs.open(dataDir);
    fs.reportProblem("world.bin", "truncated");  // read, but too short to hold a cell
  }

  if (!load.step()) return false;
  // The world gets ground heights from the collision, and the query always reports success.
  world.groundQuery = [this](float x, float y, float z, float& height) {
    height = collision.ground(x, y, z).height;
    return true;
  };
  // The player is placed on the ground before the foot camera and the start position are taken
  // from their position.
  player.placeOnGround(&collision);
  if (!pedSprites.init()) report("ped sprites not found\n");

  if (!load.step()) return false;
  pedCam.reset(player.pos, player.heading());
  std::copy(player.pos, player.pos + 3, startPosition);
  if (!restarts.load(dataDir + "/restart_tables.bin")) {
    report("restart_tables.bin missing: hospital restarts need the game ported again with the Dizoda\n");
  }

  // The first tick must find the ground loaded around the start point.
  const float x = player.pos[0] / 4096.0f;
  const float y = player.pos[1] / 4096.0f;
  // Each try begins with a step, so closing the window during streaming aborts the wait; otherwise
  // it loops until the world reports the area around the start point streamed.
  do {
    if (!load.step()) return false;
  } while (!world.stream(x, y, 1));

  if (!load.step()) return false;
  if (!roads.load(dataDir)) report("ai.bin not found: no traffic\n");

  if (!load.step()) return false;
  if (!TheSound().init(dataDir)) {
    report("sound_tables.bin / resbnk.bin invalid or no audio device: no sound effects "
           "(port the game again with the Dizoda)\n");
  }

  if (!load.step()) return false;
  // The radio runs its own loading steps through this callback. A failure caused by an abort ends
  // init instead of being reported as missing data.
  if (!radio.init(dataDir, [&load] { return load.step(); })) {
    if (loadAborted) return false;
    report("radio_tables.bin / SS_Radio missing or invalid: port the game again with the Dizoda\n");
  }

  if (!load.step()) return false;
  if (!traffic.init(dataDir)) {
    report((traffic.initFailure + " missing or invalid: no traffic (port the game again with the Dizoda)\n").c_str());
  }

  if (!load.step()) return false;
  if (!peds.init(dataDir)) report("pedinfo.bin missing or invalid: no pedestrians\n");

  if (!load.step()) return false;
  if (Weapons_Init(dataDir)) {
    if (!WeaponHud_Init(dataDir)) {
      const std::pair<const char*, const char*> sheets[] = {{"SS_Weapons.bin", "ss_weapons.png"},
                                                            {"SS_AlwaysLoaded.bin", "ss_alwaysloaded.png"},
                                                            {"SS_Hud.bin", "ss_hud.png"}};
      std::string why;
      // The first sheet that reports a problem is the one named.
      for (const auto& [set, png] : sheets)
        if (why.empty()) why = SpriteSheet_Problem(dataDir, set, png);
      report((why + ": no weapon HUD\n").c_str());
    }
  } else {
    report("weapon_tables.bin missing or invalid: no weapons or blast health damage "
           "(port the game again with the Dizoda)\n");
  }

  if (!load.step()) return false;
  mainTextTable.clear();
  // The table stays empty when e_main.tbq fails to load.
  if (TbqFile table; table.load(dataDir + "/e_main.tbq")) mainTextTable = table.strings;

  if (!deathScreen.init(dataDir)) {
    report("shard_tables.bin missing or invalid: death fades to black (port the game again with the Dizoda)\n");
  }
  if (!wanted.init(dataDir)) {
    report("wanted_tables.bin missing or invalid: no wanted level (port the game again with the Dizoda)\n");
  }
  if (!markers.load(dataDir)) report(markers.loadFailure().c_str());
  if (!garages.load(dataDir)) report("garages.dat missing: no garages\n");
  if (!weather.init(dataDir)) {
    report("weather_tables.bin missing or invalid: the weather does not change "
           "(port the game again with the Dizoda)\n");
  }
  weather.reset(*this, 0);

  Particles& particles = TheParticles();
  // The particle registry owns these emitters; the game keeps only the returned pointers.
  weather.rain = particles.add<RainEmitter>(player.pos);
  bloodEmitter = particles.add<BloodEmitter>(player.pos);
  sparksEmitter = particles.add<SparksEmitter>(player.pos);
  // Steam goes through append so its capacity, scale and sheet can be passed to the constructor.
  steamEmitter = static_cast<SteamEmitter*>(
      particles.append(std::make_unique<SteamEmitter>(player.pos, kSteamCapacity, kSteamScale, kSteamSheet, true)));
  skidSmokeEmitter = particles.add<SkidSmokeEmitter>(player.pos);

  LoadVehicleInfos(vehicleInfos);
  carGens.reset();
  pickups.reset();
  money = 0;

  scheduler.reset();
  scheduler.create(pedSchedule, 64);
  scheduler.create(carSchedule, 32);
  // localArea is reset with the scheduler only after both schedules exist.
  localArea.reset(scheduler);
  sectors.reset();
  updateView();
  updateSectors();

  if (!load.step()) return false;
  Plugins_Init(modsDir);

  if (!load.step()) return false;
  // With holdLoadingScreen set, init waits for the screen to finish; a false return is treated as
  // an abort.
  if (holdLoadingScreen) {
    if (!load.screen.finish()) {
      loadAborted = true;
      return false;
    }
  }
  return true;
}

void Game::shutdown() {
  // What holds emitters of the particle registry or sprites of the HUD
  // text goes while those still stand: the mission, contrails, fountains
  // and the big script texts.
  mission.reset();
  contrails.clear();
  cityEmitters.fountains.clear();
  hudText.winLose.clear();
  hudText.bustedWasted.clear();
  // Screens, HUD parts and the radio shut down after the emitter and sprite holders above, and
  // plugins last.
  deathScreen.shutdown();
  pauseScreen.shutdown();
  WeaponHud_Shutdown();
  gameHud.shutdown();
  radio.shutdown();
  Plugins_Shutdown();
}
