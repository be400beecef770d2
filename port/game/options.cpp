/*
 * Reads the command line through a table of option names, each with a count of values and a
 * handler, then works out the data, mods and saves folders and turns degrees, hours and world
 * units into the game's integer forms. Options_Parse walks argv left to right: it looks each word
 * up in kOptions, checks that enough words follow, and hands the handler a pointer to those words.
 * A repeated option overwrites its earlier value, except that --car, --veh and --enter append and
 * --weapon and --keys replace their whole list.
 */
#include "game/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>


namespace {

// One day of game clock: 24 hours at 4096 units an hour, as Options_ClockForHour counts them.
constexpr int32_t kDayClock = 0x18000;

// Each piece of a comma-separated list read with atoi; empty pieces are
// skipped.
void appendIntList(const char* text, std::vector<int32_t>& out) {
  // Example: "3,,7," gives 3 and 7, because the empty pieces are skipped. A piece that is not a
  // number reads as 0.
  const char* p = text;
  while (*p) {
    const char* end = std::strchr(p, ',');
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n > 0) out.push_back(std::atoi(std::string(p, n).c_str()));
    if (!end) break;
    p = end + 1;
  }
}

// Text that is not a number reads as 0.
float readFloat(const char* text) { return static_cast<float>(std::atof(text)); }

// Applies one option with its values; the values are there.
using Apply = void (*)(Options&, const char* const* v);

// values is how many argv words after the name the option takes; apply gets a pointer to the first
// of them.
struct OptionSpec {
  const char* name;
  int values;
  Apply apply;
};

const OptionSpec kOptions[] = {
    {"--data", 1, [](Options& o, const char* const* v) { o.data = v[0]; }},
    {"--mods", 1, [](Options& o, const char* const* v) { o.mods = v[0]; }},
    {"--newgame", 0, [](Options& o, const char* const*) { o.newGame = true; }},
    {"--mission", 1, [](Options& o, const char* const* v) { o.mission = v[0]; }},
    {"--seq", 1, [](Options& o, const char* const* v) { o.seq = v[0]; }},
    {"--hour", 1, [](Options& o, const char* const* v) { o.hour = readFloat(v[0]); }},
    {"--weather", 1, [](Options& o, const char* const* v) { o.weather = std::atoi(v[0]); }},
    {"--wanted", 1, [](Options& o, const char* const* v) { o.wanted = std::atoi(v[0]); }},
    {"--money", 1, [](Options& o, const char* const* v) { o.money = std::atoi(v[0]); }},
    {"--weapon", 1,
     [](Options& o, const char* const* v) {
       o.weapons.clear();
       appendIntList(v[0], o.weapons);
     }},
    {"--car", 3,
     [](Options& o, const char* const* v) {
       // --car takes x, y and heading and always places model 0.
       o.vehicles.push_back({readFloat(v[0]), readFloat(v[1]), readFloat(v[2]), 0});
     }},
    {"--veh", 4,
     [](Options& o, const char* const* v) {
       // --veh puts the model first, then x, y and heading.
       o.vehicles.push_back({readFloat(v[1]), readFloat(v[2]), readFloat(v[3]), std::atoi(v[0])});
     }},
    {"--pos", 2,
     [](Options& o, const char* const* v) {
       // Only moves the start point: unlike --walk it does not set scripted.
       o.scripted.pos = std::pair{readFloat(v[0]), readFloat(v[1])};
     }},
    {"--walk", 2,
     [](Options& o, const char* const* v) {
       o.scripted.scripted = true;
       o.scripted.scriptWalk[0] = readFloat(v[0]);
       o.scripted.scriptWalk[1] = readFloat(v[1]);
     }},
    {"--drive", 2,
     [](Options& o, const char* const* v) {
       o.scripted.scripted = true;
       o.scripted.scriptDrive[0] = std::atoi(v[0]);
       o.scripted.scriptDrive[1] = std::atoi(v[1]);
     }},
    {"--state", 1, [](Options& o, const char* const* v) { o.scripted.scriptState = std::atoi(v[0]); }},
    {"--enter", 1, [](Options& o, const char* const* v) { appendIntList(v[0], o.scripted.scriptEnterTicks); }},
    {"--handbrake", 1,
     [](Options& o, const char* const* v) { o.scripted.scriptHandbrakeTick = std::atoi(v[0]); }},
    {"--burnout", 1,
     [](Options& o, const char* const* v) {
       // Example: "5" gives {5, -1} and leaves scripted unset; "5:9" gives {5, 9} and sets
       // scripted. Unreadable text gives {-1, -1}.
       int a = -1, b = -1;
       const int read = std::sscanf(v[0], "%d:%d", &a, &b);
       o.scripted.scriptBurnout[0] = read >= 1 ? a : -1;
       o.scripted.scriptBurnout[1] = read >= 2 ? b : -1;
       if (read == 2) o.scripted.scripted = true;
     }},
    {"--collision", 0,
     [](Options& o, const char* const*) {
       o.scripted.showDebugOverlay = true;
       o.scripted.showCollision = true;
     }},
    {"--shot", 1, [](Options& o, const char* const* v) { o.shot = v[0]; }},
    {"--frames", 1, [](Options& o, const char* const* v) { o.frames = std::atoi(v[0]); }},
    {"--shot-every", 1, [](Options& o, const char* const* v) { o.shotEvery = std::atoi(v[0]); }},
    {"--capture", 1, [](Options& o, const char* const* v) { o.capture = v[0]; }},
    {"--capture-from", 1, [](Options& o, const char* const* v) { o.captureFrom = std::atoi(v[0]); }},
    {"--trace", 0, [](Options& o, const char* const*) { o.trace = true; }},
    {"--keys", 1,
     [](Options& o, const char* const* v) {
       o.keys.clear();
       appendIntList(v[0], o.keys);
     }},
    {"--ui", 1, [](Options& o, const char* const* v) { o.ui = v[0]; }},
    {"--die", 1, [](Options& o, const char* const* v) { o.die = std::atoi(v[0]); }},
    {"--teleport", 1,
     [](Options& o, const char* const* v) {
       int tick = -1;
       float x = 0, y = 0;
       // Fields sscanf cannot read keep their starting values. Example: "120:5.5" gives tick 120,
       // x 5.5 and y 0.
       std::sscanf(v[0], "%d:%f:%f", &tick, &x, &y);
       o.teleportTick = tick;
       o.teleport[0] = x;
       o.teleport[1] = y;
     }},
    {"--fire", 1,
     [](Options& o, const char* const* v) {
       o.scripted.scripted = true;
       o.scripted.scriptFire = std::atoi(v[0]);
     }},
    {"--throw", 1,
     [](Options& o, const char* const* v) {
       int a = -1, b = -1;
       // Example: "5" gives {5, 6}, because a missing end is one past the start; unreadable text
       // gives {-1, -1}. Unlike --burnout, scripted is set in every case.
       const int read = std::sscanf(v[0], "%d:%d", &a, &b);
       o.scripted.scripted = true;
       o.scripted.scriptThrow[0] = read >= 1 ? a : -1;
       o.scripted.scriptThrow[1] = read >= 2 ? b : (read == 1 ? a + 1 : -1);
     }},
    {"--play-movie", 0, [](Options& o, const char* const*) { o.playMovie = true; }},
    {"--export-textures", 1, [](Options& o, const char* const* v) { o.exportTextures = v[0]; }},
    {"--loading-shot", 1, [](Options& o, const char* const* v) { o.loadingShot = v[0]; }},
    {"--movie-shot", 1, [](Options& o, const char* const* v) { o.movieShot = v[0]; }},
};

// Linear, exact and case-sensitive: a prefix or a differently cased name finds nothing.
const OptionSpec* findOption(const char* name) {
  for (const OptionSpec& spec : kOptions) {
    if (std::strcmp(spec.name, name) == 0) return &spec;
  }
  return nullptr;
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  // The error_code overload turns a filesystem error into false instead of an exception.
  return std::filesystem::exists(path, ec);
}

}  // namespace

ParseResult Options_Parse(int argc, const char* const* argv, Options& out) {
  // --license counts only as the sole argument; anywhere else it is not in the table and is
  // reported as unknown.
  if (argc == 2 && std::strcmp(argv[1], "--license") == 0) return {ParseOutcome::License, {}};
  for (int i = 1; i < argc;) {
    const OptionSpec* spec = findOption(argv[i]);
    if (!spec) return {ParseOutcome::Bad, std::string("Unknown option: ") + argv[i] + "\n"};
    // The next words are taken as values even when they begin with "--". Example: "--data
    // --newgame" sets data to "--newgame".
    if (argc - i - 1 < spec->values) {
      return {ParseOutcome::Bad, std::string(spec->name) + " requires " + std::to_string(spec->values) + " value(s)\n"};
    }
    spec->apply(out, argv + i + 1);
    // Skips the name and its values. With no arguments the loop never runs and the result is Run
    // with the defaults.
    i += 1 + spec->values;
  }
  return {};
}

bool Options_IntroInMission(const Options& options) {
  return !options.shot || (options.playMovie && options.mission);
}

const char* Options_LicenseText() {
  return "ZOQ-Native: NHBZOQ, the desktop port of NHB: Lantern Quarter\n"
         "Licence: see the LICENSE file of the source distribution\n"
         "Source: the ZOQ-Native repository\n";
}

std::string Options_MissingFilesMessage(const std::string& dataDir) {
  return "Could not find the game files.\n\nPut the files from your own copy of NHB: Lantern Quarter in:\n" + dataDir;
}

Folders Options_FindFolders(const Options& options, const std::string& base) {
  Folders f;
  if (options.data) {
    f.data = *options.data;
  } else if (fileExists(base + "data/game.pak")) {
    f.data = base + "data";
  } else if (fileExists("data")) {
    f.data = "data";
  } else {
    // When neither is found, the executable's folder is still named, so the missing-files message
    // can point there.
    f.data = base + "data";
  }
  f.mods = options.mods ? *options.mods : base + "mods";
  // Saves have no override.
  f.saves = base + "saves";
  return f;
}

int32_t Options_ClockForHour(float hours) {
  // Floats are clamped before they become integers.
  const double raw = std::trunc(static_cast<double>(hours) * 4096.0);
  const int64_t clock = static_cast<int64_t>(
      std::clamp(raw, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
  // Example: 25.5 hours gives 104,448, and modulo 98,304 that is 6,144, i.e. 1.5 hours. The sign
  // of % follows the clock, so a negative hour gives a negative clock.
  return static_cast<int32_t>(clock % kDayClock);
}

int16_t Options_HeadingAngle(float degrees) {
  // Computed in float and then truncated. Example: 90° gives 16,384; 270° gives 49,152, which
  // reads as -16,384 once it is cut to 16 bits; 360° gives 65,536, which wraps to 0.
  const double raw = std::trunc(degrees * 65536.0f / 360.0f);
  const int64_t angle = static_cast<int64_t>(
      std::clamp(raw, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
  return static_cast<int16_t>(static_cast<uint16_t>(angle & 0xFFFF));
}

int32_t Options_WorldToFixed(float units) {
  // Example: 1.5 gives 6,144 and -0.3 gives -1,228. Values beyond the int32 range are held at its
  // limits before the conversion.
  const double raw = std::trunc(static_cast<double>(units) * 4096.0);
  return static_cast<int32_t>(
      std::clamp(raw, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}
