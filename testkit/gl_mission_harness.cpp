/*
 * Implements MissionHarness. The constructor fills a data folder with the synthetic city and
 * sample tables, and sequence and texts add files to it. start writes the folder and initialises
 * the game, and tick drives the running mission. All game access goes through TheGame(), so the
 * harness keeps no game state besides its folder.
 */
#include "testkit/gl_mission_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "story/dova01.h"
#include "testkit/game_tables_writer.h"
#include "testkit/tbq_writer.h"

namespace testkit {

namespace {
// Frame size passed to render by tick.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// A callback number that no mission binds: it only stretches a sequence.
constexpr int kSpareCallback = 31;
}  // namespace

MissionHarness::MissionHarness() {
  SyntheticCity().addTo(folder_);
  folder_.loose("gameplay_tables.bin", gameplay_tables_bin(GameplayTablesData::sample()));
}

MissionHarness& MissionHarness::sequence(const std::string& name, const SeqFile& file) {
  folder_.wad_entry(name, sequence_bytes(file));
  return *this;
}

MissionHarness& MissionHarness::texts(const std::string& name, const std::vector<std::u16string>& strings) {
  add_tbq(folder_, name, strings);
  return *this;
}

bool MissionHarness::start(std::array<float, 2> at) {
  // Files added to the folder before this call reach disk here, ahead of Game::init reading them.
  folder_.write();
  Game& g = game();
  // World units to 12-bit fixed point, as 2.0 becomes 8192.
  g.player.pos[0] = int32_t(at[0] * 4096);
  g.player.pos[1] = int32_t(at[1] * 4096);
  g.holdLoadingScreen = false;
  return g.init(folder_.dir(), "");
}

bool MissionHarness::startMission(const std::string& name) { return game().startMission(name); }

void MissionHarness::tick(int n, bool render) {
  Game& g = game();
  // With no mission running, the loop does not tick even once.
  for (int i = 0; i < n && g.mission; ++i) {
    if (render) g.render(kWidth, kHeight);
    g.tick();
  }
}

Game& MissionHarness::game() const { return TheGame(); }

Mission* MissionHarness::mission() const { return game().mission.get(); }

DovA01& MissionHarness::dova01() const {
  // dynamic_cast yields null both when no mission runs and when another mission type runs.
  auto* running = dynamic_cast<DovA01*>(mission());
  if (!running) {
    ADD_FAILURE() << "the first mission is not running";
    // ADD_FAILURE records the failure, and the throw keeps the caller from using a null reference.
    throw std::logic_error("no first mission");
  }
  return *running;
}

SeqFile trigger_sequence(const std::string& name, const std::vector<SeqFile::Trigger>& triggers, int end) {
  SeqFile file;
  // Names longer than 16 characters are cut to their first 16.
  file.name = name.substr(0, 16);
  file.triggers = triggers;
  // stable_sort keeps callbacks that share a frame in the order given.
  std::stable_sort(file.triggers.begin(), file.triggers.end(),
                   [](const SeqFile::Trigger& a, const SeqFile::Trigger& b) { return a.frame < b.frame; });
  // A spare callback at `end` stretches the sequence. Triggers at frames 10 and 40 with end 100
  // gain {100, 31}. With end 0 and triggers present nothing is added, but an empty list gets {0,
  // 31}.
  if (file.triggers.empty() || file.triggers.back().frame < end) file.triggers.push_back({end, kSpareCallback});
  return file;
}

}  // namespace testkit
