// How ambient peds come into the world: the population type rolled from the
// zone's profile, the pavement point around the player, and the key, sub
// type and dress every new ped gets.
#include <cmath>

#include "game/game.h"
#include "base/random.h"
#include "population/peds.h"

namespace {

// Types that always take sub type 1.
bool alwaysSubTypeOne(int type) {
  switch (type) {
    case 0: case 3: case 5: case 7: case 8: case 11: case 12: case 15: case 18: case 19: return true;
    default: return false;
  }
}

// A pavement point of the local area on the circle of a radius around a
// centre, with the link's nodes.
bool pavementSpawnPoint(Game& game, const int32_t centre[3], int32_t radius, int32_t out[3],
                        Pedestrians::NodeRef& first, Pedestrians::NodeRef& second) {
  return game.localArea.createPosition(game, centre, radius, out, first, second);
}

}  // namespace

// Weighted roll: r is drawn from the sum of the weights, and each type in order subtracts its
// weight until one weight exceeds what is left. With weights {2,0,3} and r=3, type 0 leaves r=1,
// type 1 can never win with weight 0, and type 2 (3>1) is picked. A zero sum gives -1.
int Pedestrians::rollType(const ZoneManager::PopulationInfo& profile) {
  uint32_t sum = 0;
  for (int32_t w : profile.weights) sum += uint32_t(w);
  if (sum == 0) return -1;
  uint32_t r = Rand32Critical(sum);
  for (int type = 0; type < kPopulationTypes; ++type) {
    const uint32_t w = uint32_t(profile.weights[type]);
    if (w > r) return type;
    r -= w;
  }
  return -1;
}

void Pedestrians::generate(Game& game, const ZoneManager::PopulationInfo& profile) {
  // With no records loaded, no ped can be dressed, so nothing is rolled.
  if (records.empty()) return;
  const int type = rollType(profile);
  if (type >= 0) spawn(game, type, profile);
}

void Pedestrians::spawn(Game& game, int type, const ZoneManager::PopulationInfo& profile) {
  // Peds appear around the focus point while the override is set, and otherwise around the player.
  const int32_t* centre = game.focusOverride ? game.focusPoint : game.player.pos;
  int32_t point[3];
  NodeRef first, second;
  // If the local area finds no pavement point on the circle, no ped is made this call.
  if (!pavementSpawnPoint(game, centre, kSpawnRadius, point, first, second)) return;
  spawnAt(game, type, profile, point, first, second);
}

bool Pedestrians::spawnAt(Game& game, int type, const ZoneManager::PopulationInfo& profile,
                          const int32_t point[3], NodeRef first, NodeRef second) {
  Ped ped;
  if (!appearance(game, ped, type, profile, -1)) return false;
  for (int i = 0; i < 3; ++i) ped.body.pos[i] = point[i];
  ped.body.placeOnGround(&game.collision);
  ped.from = first;
  ped.to = second;
  // The target must be set before the heading, which is taken from the vector to it.
  setTarget(game, ped);
  // The atan2 result in radians, times 10430, fits int16. A target straight along +x gives π/2,
  // which becomes 16383.
  const float angle = std::trunc(
      ::atan2f(float(int64_t{ped.target[0]} - ped.body.pos[0]), float(int64_t{ped.target[1]} - ped.body.pos[1])) *
      10430.0f);
  ped.body.setHeading(static_cast<int16_t>(static_cast<int32_t>(angle)));
  peds.push_back(std::move(ped));
  return true;
}

bool Pedestrians::appearance(Game& game, Ped& ped, int type, const ZoneManager::PopulationInfo& profile,
                             int subType) {
  // The key counter advances even when the type later fails.
  ped.key = uint32_t(nextKey++);
  ped.type = type;
  ped.subType = 0;
  if (type < 0) return false;
  if (alwaysSubTypeOne(type)) {
    ped.subType = 1;
  } else if (type == kPoliceType) {
    // spawnAt passes -1, so its police peds take the traffic's cop sub type.
    ped.subType = subType >= 0 ? subType : game.traffic.copSubType(game);
  } else if (type == 1 && profile.pedModelList >= 0 &&
             size_t(profile.pedModelList) < game.traffic.modelLists.size()) {
    const auto& list = game.traffic.modelLists[size_t(profile.pedModelList)];
    uint32_t total = 0;
    for (const auto& [index, weight] : list) total += weight;
    if (total > 0) {
      // r is walked down by each weight until it goes negative. With weights 3 and 5 and r=4, the
      // second entry wins. An index past the records leaves sub type 0.
      int64_t r = Rand16Critical(total);
      for (const auto& [index, weight] : list) {
        r -= weight;
        if (r < 0) {
          if (index < records.size()) ped.subType = records[index].subType;
          break;
        }
      }
    }
  }
  if (size_t(type) >= firstRecord.size()) return false;
  // A missing record for the chosen sub type falls back to sub type 0.
  if (!record(type, ped.subType)) {
    ped.subType = 0;
    if (!record(type, 0)) return false;
  }
  // The tier is worked out from the affluence at the focus when dress calls the function.
  const std::function<void(Ped&)> money = [&game](Ped& p) {
    int32_t at[3];
    game.focus(at);
    p.moneyTier = moneyTier(game.traffic.zones.affluenceAt(at[0], at[1]), p.moneyTier);
  };
  dress(ped, profile.dressRule, money);
  ped.choiceArmed = 1;
  ped.choiceTick = uint16_t(game.tickCount);
  return true;
}
