#include "population/traffic.h"

#include <array>
#include <cstdio>
#include <vector>

#include "engine/gamefs.h"
#include "game/game.h"
#include "game/random.h"

bool Traffic::init(const std::string& dataDir) {
  zones.clear();
  byteLists.clear();
  makeups.clear();
  drivers.clear();
  spawnRotor = 0;
  relaxSpawns = 0;
  avoidance.reset();
  initFailure.clear();

  if (!drivingProps.load(dataDir + "/driving_props.bin")) {
    std::fputs("driving_props.bin missing or invalid: traffic rejoining needs the game ported again with the Dizoda\n",
               stderr);
  }

  // The zones' steps one by one, so that the failure names its file.
  NavigationTables navigation;
  PopulationTables population;
  if (!navigation.load(dataDir + "/navigation_tables.bin")) {
    initFailure = "navigation_tables.bin";
    return false;
  }
  if (!population.load(dataDir + "/population_tables.bin")) {
    initFailure = "population_tables.bin";
    return false;
  }
  if (!zones.build(dataDir, navigation, population)) {
    initFailure = "navzones.bin / islzones.bin / infozones.bin";
    return false;
  }

  GameFs fs;
  std::vector<uint8_t> bytes;
  if (!fs.open(dataDir) || !fs.read("popinfo.bin", bytes) || !readPopInfo(bytes)) {
    initFailure = "popinfo.bin";
    return false;
  }
  return true;
}

void Traffic::update(Game& game) { avoidance.update(game); }

void Traffic::afterPhysics(Game&) {}

void Traffic::generateRandom(Game& game, const ZoneManager::PopulationInfo& profile) {
  if (game.roads.nodes.empty()) return;
  if (copCooldown > 0) --copCooldown;

  std::array<int32_t, ZoneManager::kPopulationTypes> weights;
  std::copy(std::begin(profile.weights), std::end(profile.weights), weights.begin());
  std::array<int32_t, ZoneManager::kPopulationTypes> counts{};
  const int total = game.carPopulationByType(counts.data());
  wantedModifier(game, weights, counts, carCap);

  const WantedManager& wanted = game.wanted;
  if (!wanted.inGrace() && wanted.level > 1 && wanted.starsLeft() > 1 && weights[10] != 0) {
    if (carCap > total || game.forceFreeVehicle()) generate(game, 10, profile);
    return;
  }

  uint32_t sum = 0;
  for (int32_t w : weights) sum += uint32_t(w);
  if (sum == 0) return;
  uint32_t r = Rand32Critical(sum);
  int type = -1;
  int i = 0;
  for (; i < ZoneManager::kPopulationTypes; ++i) {
    if (r < uint32_t(weights[size_t(i)])) {
      type = i;
      break;
    }
    r -= uint32_t(weights[size_t(i)]);
  }
  if (traces()) std::printf("traffic: roll type %d (count %d max %d)\n", type, total, carCap);
  if (type < 0) return;
  if (carCap > total) {
    generate(game, type, profile);
  } else if (type == 10 && game.forceFreeVehicle()) {
    generate(game, 10, profile);
  }
}

bool Traffic::driveAway(Game&, Vehicle&) {
  return false;  // driving off the rail comes with the traffic driving step
}
