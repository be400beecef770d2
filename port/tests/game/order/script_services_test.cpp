// The game's script services: blips (replacement, chevron fields, the
// staggered pop-in, plug-in blips that never animate), script props, car
// orders, and the sinking car's start with its result heard once, a car
// that cannot start counting as escaped, the objective and win/lose texts,
// and the main text table.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "testkit/doubles/service_log.h"

namespace {

using testkit::Services;

class ScriptServices : public ::testing::Test {
 protected:
  void SetUp() override {
    game.blips.clear();
    game.blipStagger = 0;
    game.scriptProps.clear();
    game.sinkingCar = SinkingCar{};
    game.minigameCam = MinigameCam{};
    game.player = Player{};
    Services().clear();
  }
  Game& game = TheGame();
  const int at[3] = {4096, 8192, 0};
};

TEST_F(ScriptServices, AnIdAlreadyPresentIsReplacedAtTheEnd) {
  game.addBlip(at, 0xFF0000FF, 1, 1);
  game.addBlip(at, 0x00FF00FF, 2, 3);
  game.addBlip(at, 0x0000FFFF, 1, 1);
  ASSERT_EQ(game.blips.size(), 2u);
  EXPECT_EQ(game.blips[0].id, 2);
  EXPECT_EQ(game.blips[1].id, 1);
  EXPECT_EQ(game.blips[1].colour, 0x0000FFFFu);
  EXPECT_EQ(game.blips[1].radarSprite, 106);
  EXPECT_EQ(game.blips[1].markerColour, 2);
  EXPECT_EQ(game.blips[1].radarColour, 7);
  game.removeBlip(1);
  game.removeBlip(77);
  ASSERT_EQ(game.blips.size(), 1u);
  EXPECT_EQ(game.blips[0].id, 2);
}

TEST_F(ScriptServices, AChevronTakesItsHeadingColoursAndRadarMode) {
  const Game::Blip& chevron = game.addChevron(at, 0, 0x7000, 90, 0, 11, 2, 0x3000);
  EXPECT_EQ(chevron.kind, 5);
  EXPECT_EQ(chevron.chevronHeading, -16380);
  EXPECT_EQ(chevron.markerColour, 6);
  EXPECT_EQ(chevron.radarColour, 11);
  EXPECT_FALSE(chevron.onRadar);
  EXPECT_EQ(chevron.markerSize, 0x3000);
  EXPECT_TRUE(game.addChevron(at, 0, 0x7001, 0, 1, 4, 1, 0).onRadar);
  EXPECT_EQ(game.blips.back().markerColour, 255);  // colour id 4 - 5 as a byte
  EXPECT_EQ(Game::markerSizeOf(game.blips.back()), 0x2000);
}

// Three story blips in one tick: the radar scale of each after ticks 1..7.
TEST_F(ScriptServices, BlipsAddedTogetherPopInOneAfterAnother) {
  for (int id = 1; id <= 3; ++id) game.addBlip(at, 0, id, 1);
  game.addBlip(at, 0, 0x40000001, 1);
  EXPECT_EQ(game.blipStagger, 1230);
  const std::vector<std::vector<int>> scales = {
      {8192, 0, 0}, {7373, 0, 0}, {6554, 2867, 0}, {5735, 5734, 2867},
      {4916, 8192, 5734}, {4097, 7373, 8192}, {4096, 6554, 7373},
  };
  for (size_t tick = 0; tick < scales.size(); ++tick) {
    game.stepBlips();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(game.blips[i].radarScale, scales[tick][i]) << tick << " " << i;
    EXPECT_EQ(game.blips[3].radarScale, 4096);
    EXPECT_EQ(game.blips[3].popPhase, 4096);
  }
  EXPECT_EQ(game.blipStagger, 0);
}

TEST_F(ScriptServices, ScriptPropsAreFoundAndRemovedById) {
  game.scriptProps = {{1, 10, {}, 0, 0}, {2, 11, {}, 0, 0}, {1, 12, {}, 0, 0}};
  ASSERT_NE(game.scriptProp(1), nullptr);
  EXPECT_EQ(game.scriptProp(1)->model, 10);
  game.removeScriptProp(1);
  ASSERT_EQ(game.scriptProps.size(), 1u);
  EXPECT_EQ(game.scriptProps[0].id, 2);
  EXPECT_EQ(game.scriptProp(1), nullptr);
  game.removeScriptProp(5);
  EXPECT_EQ(game.scriptProps.size(), 1u);
}

TEST_F(ScriptServices, ClearingAVehiclesOrdersDropsBothKinds) {
  Vehicle car;
  car.id = 9;
  game.carOrders.clear();
  game.carControls.clear();
  game.setStop(car, true);
  game.setTempAction(car, 4, 10);
  EXPECT_EQ(game.carOrders.count(9), 1u);
  EXPECT_EQ(game.carControls.count(9), 1u);
  game.clearCarOrders(car);
  EXPECT_EQ(game.carOrders.count(9), 0u);
  EXPECT_EQ(game.carControls.count(9), 0u);
}

TEST_F(ScriptServices, ASinkingCarThatCannotStartCountsAsEscapedOnce) {
  std::vector<bool> heard;
  EXPECT_FALSE(game.startSinkingCar(2, [&](bool passed) { heard.push_back(passed); }));
  EXPECT_EQ(heard, std::vector<bool>{true});
  EXPECT_FALSE(game.minigameCam.active);
  EXPECT_FALSE(game.sinkingCar.active);
  game.sinkingCar.process(0);
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(ScriptServices, DrowningHurtsThePlayerAndIsReportedOnce) {
  Services().answers["SinkingCar::start"] = true;
  std::vector<bool> heard;
  const uint32_t fed = game.stats.get(StatField::fishesFed);
  ASSERT_TRUE(game.startSinkingCar(1, [&](bool passed) { heard.push_back(passed); }));
  EXPECT_TRUE(game.minigameCam.active);
  Services().answers["SinkingCar::finish"] = true;
  game.sinkingCar.process(0);
  game.sinkingCar.process(1);
  EXPECT_EQ(heard, std::vector<bool>{false});
  EXPECT_EQ(game.stats.get(StatField::fishesFed), fed + 1);
}

TEST_F(ScriptServices, AResultWhoseOwnerHasGoneIsDropped) {
  Services().answers["SinkingCar::start"] = true;
  bool heard = false;
  auto owner = std::make_shared<int>(0);
  ASSERT_TRUE(game.startSinkingCar(0, MinigameResult<bool>([&](bool) { heard = true; }, owner)));
  owner.reset();
  Services().answers["SinkingCar::finish"] = true;
  Services().answers["SinkingCar::escaped"] = true;
  game.sinkingCar.process(0);
  EXPECT_FALSE(heard);
}

// The objective takes the cutscene layout only in cutscene mode with the
// bars coming in or fully in; the win/lose text is always the big urgent
// one that clears the objectives.
TEST_F(ScriptServices, ObjectiveAndWinLoseTexts) {
  const struct {
    bool on;
    int8_t direction;
    float amount;
    const char* call;
  } cases[] = {
      {false, 0, 0.0f, "Hud::displayObjective(90,1,0,0)"},
      {false, 1, 1.0f, "Hud::displayObjective(90,1,0,0)"},  // bars without cutscene mode
      {true, 1, 0.0f, "Hud::displayObjective(90,1,1,1)"},   // coming in
      {true, 0, 1.0f, "Hud::displayObjective(90,1,1,1)"},   // fully in
      {true, 0, 0.5f, "Hud::displayObjective(90,1,0,1)"},   // halted half way
      {true, -1, 1.0f, "Hud::displayObjective(90,1,1,1)"},  // still fully in as they turn
      {true, -1, 0.9f, "Hud::displayObjective(90,1,0,1)"},  // going out
  };
  for (const auto& c : cases) {
    game.widescreen = {c.on, c.direction, c.amount};
    Services().clear();
    game.showObjective(u"Reach the car", 90);
    EXPECT_EQ(Services().calls, std::vector<std::string>{c.call}) << c.on << int(c.direction) << c.amount;
  }
  game.widescreen = {};
  Services().clear();
  game.showWinLose(u"MISSION PASSED", 70);
  EXPECT_EQ(Services().calls, std::vector<std::string>{"Hud::displayWinLose(5,70,1,1)"});
}

// Entries lose their trailing terminators; ids outside the table give
// nothing.
TEST_F(ScriptServices, MainTextsById) {
  game.mainTextTable = {u"Wasted", std::u16string(u"Busted\0\0", 8), std::u16string(u"\0", 1)};
  EXPECT_EQ(game.mainText(0), u"Wasted");
  EXPECT_EQ(game.mainText(1), u"Busted");
  EXPECT_EQ(game.mainText(2), u"");
  EXPECT_EQ(game.mainText(3), u"");
  EXPECT_EQ(game.mainText(-1), u"");
  game.mainTextTable.clear();
}

}  // namespace
