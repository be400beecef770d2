// A story mission in the running game on the synthetic city: a data folder of
// the city with the sequence files and text tables a test chooses, TheGame()
// started there, the mission started by name and the game ticked.
//
// The game's caches serve the first data folder a process opened, so one
// harness per test binary process: build it in SetUpTestSuite, add files,
// then start(). Missions may be started again and again on the one game.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/sequence_writer.h"
#include "testkit/synthetic_city.h"

class DovA01;
class Game;
class Mission;

namespace testkit {

class MissionHarness {
 public:
  // The synthetic city with the sample gameplay tables.
  MissionHarness();

  // A cutscene sequence file ("CSS_*.seq"), where the game looks for them.
  MissionHarness& sequence(const std::string& name, const SeqFile& file);
  // A text table ("e_dov_a01.tbq", "e_cdva01.tbq", ...) in the data folder.
  MissionHarness& texts(const std::string& name, const std::vector<std::u16string>& strings);
  // For any other file before start().
  DataFolder& folder() { return folder_; }

  // Writes the folder and runs Game::init in it with the player at a point
  // (world units) and without holding the loading screen; its result.
  bool start(std::array<float, 2> at = SyntheticCity::blockCentre(0, 0));

  // Game::startMission; its result.
  bool startMission(const std::string& name = "dova01");
  // n game ticks; with `render` a frame (1280 x 720) before each, as the
  // game runs. Stops early once the game has deleted its mission.
  void tick(int n = 1, bool render = false);

  Game& game() const;
  // The running mission, or null.
  Mission* mission() const;
  // The running mission as the first mission; fails the test and throws
  // when another or none runs.
  DovA01& dova01() const;

 private:
  DataFolder folder_;
};

// A sequence of no camera and no panels that fires each callback at its
// frame and ends after the last one (at frame `end` when later).
SeqFile trigger_sequence(const std::string& name, const std::vector<SeqFile::Trigger>& triggers, int end = 0);

}  // namespace testkit
