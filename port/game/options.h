// The game's command line and the folders it finds: the option table with
// each option's count of values, positional values read with the C
// library's number readers, and the data, mods and saves folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Exit codes of NHBZOQ.
enum ExitCode : int {
  kExitOk = 0,
  kExitNoWindow = 1,
  kExitNoGameFiles = 2,
  kExitNoPicture = 3,
  kExitBadCommandLine = 4,
};

// A vehicle placed after loading by --car or --veh.
struct XC {
  float x;
  float y;
  float heading;  // degrees
  int32_t model;
};

// Values that the command line writes straight into the game's members
// before loading (the player's start point and the scripted input).
struct ScriptedStart {
  std::optional<std::pair<float, float>> pos;  // --pos, world units
  bool scripted = false;
  float scriptWalk[2] = {0, 0};
  int32_t scriptDrive[2] = {0, 0};  // throttle, steering
  int32_t scriptState = 0;
  std::vector<int32_t> scriptEnterTicks;
  int32_t scriptHandbrakeTick = -1;
  int32_t scriptBurnout[2] = {-1, -1};
  int32_t scriptFire = -1;
  int32_t scriptThrow[2] = {-1, -1};
  bool showDebugOverlay = false;
  bool showCollision = false;
};

// Everything the command line says. Numbers default as the option table
// gives; -1 means "not applied" where the table says so.
struct Options {
  std::optional<std::string> data;
  std::optional<std::string> mods;

  // Applied after loading, in this order.
  float hour = -1;
  int32_t weather = -1;
  int32_t wanted = -1;
  int32_t money = -1;
  std::optional<std::string> seq;
  std::optional<std::string> mission;
  bool newGame = false;
  std::vector<int32_t> weapons;
  std::vector<XC> vehicles;

  ScriptedStart scripted;

  // The capture harness.
  std::optional<std::string> shot;
  int32_t frames = 60;
  int32_t shotEvery = 0;
  std::optional<std::string> capture;
  int32_t captureFrom = 0;
  bool trace = false;
  std::vector<int32_t> keys;
  std::string ui;  // event list, read by the harness
  int32_t die = -1;
  int32_t teleportTick = -1;
  float teleport[2] = {0, 0};
  bool playMovie = false;

  // One-shot tools.
  std::optional<std::string> exportTextures;
  std::optional<std::string> loadingShot;
  std::optional<std::string> movieShot;
};

// What the command line asks for.
enum class ParseOutcome {
  Run,      // options read; go on
  License,  // --license alone: print the licence and end
  Bad,      // bad command line; `error` holds the line for standard error
};

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::Run;
  std::string error;  // ends in a newline
};

// Reads argv[1..argc-1] into `out`.
ParseResult Options_Parse(int argc, const char* const* argv, Options& out);

// Whether the first mission plays the intro movie itself: on a normal start,
// and in a capture only when --play-movie comes with --mission (alone it
// plays the movie before the first frame).
bool Options_IntroInMission(const Options& options);

// The text --license prints.
const char* Options_LicenseText();

struct Folders {
  std::string data;
  std::string mods;
  std::string saves;
};

// The folders for an executable folder `base` (with its trailing
// separator, or empty): data next to the executable when it holds
// game.pak, else "data" of the working directory when that exists, else
// the one next to the executable; --data and --mods override.
Folders Options_FindFolders(const Options& options, const std::string& base);

// The text shown when the game files are missing, without a final newline.
std::string Options_MissingFilesMessage(const std::string& dataDir);

// The game clock for an --hour value: (hours × 4096, truncated) modulo one
// day (98,304).
int32_t Options_ClockForHour(float hours);
// A heading in degrees as the game's 16-bit angle (H × 65536 ÷ 360,
// truncated to an integer, then to 16 bits).
int16_t Options_HeadingAngle(float degrees);
// A position in world units as 20.12, truncated toward zero.
int32_t Options_WorldToFixed(float units);
