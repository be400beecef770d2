// Money, damage and weapon grants, the death view, the busted/wasted
// sequence and the respawn.
#include <algorithm>
#include <cstdlib>

#include "game/game.h"

namespace {

// Money is kept between 0 and this cap. Every change goes through clampMoney, so the balance never
// goes negative and never passes this value.
constexpr int64_t kMaxMoney = 99'999'999;
constexpr int kArrestFee = 100;
constexpr int kHospitalFee = 200;
constexpr int kWastedText = 98;
constexpr int kBustedText = 99;
// One hour of the clock is 4096 units, so a day is 24 × 4096 = 98,304. This matches the day length
// the tick clock wraps at in processTimeCycle.
constexpr int32_t kDayLength = 98'304;
constexpr int32_t kRespawnHours = 24'576;  // six hours of the clock
// This is three quarters of the 65,536-unit turn. closeIn turns the death view's pitch to it.
constexpr uint16_t kStraightDown = 49'152;
constexpr int32_t kViewHeight = 32'768;  // 8 units above the body
// A settled death view rises 819 units per tick until it reaches this height.
constexpr int32_t kViewCeiling = 409'600;

// The sum is taken in 64 bits so an unsigned amount cannot overflow the 32-bit balance. For
// example, 99,999,950 + 100 clamps to 99,999,999, and 50 − 200 clamps to 0.
int32_t clampMoney(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, kMaxMoney)); }

bool inVehicle(const Game& game) {
  // playerVehicle is an index into vehicles, and −1 means on foot. The upper check keeps a stale
  // index from reading past the vector.
  return game.playerVehicle >= 0 && game.playerVehicle < static_cast<int>(game.vehicles.size());
}

// Moves value toward target by at most step.
int32_t approach(int32_t value, int32_t target, int32_t step) {
  // The gap is taken in 64 bits so distant targets cannot overflow. For example, value 0 with
  // target 10,000 and step 4096 gives 4096, and the value lands exactly on the target once the gap
  // is within one step.
  return value + static_cast<int32_t>(std::clamp<int64_t>(int64_t{target} - value, -step, step));
}

// Turns a 16-bit angle toward target by at most step, the short way round.
uint16_t turnToward(uint16_t angle, uint16_t target, int32_t step) {
  // Reading the wrapped difference as signed picks the shorter way round. For angle 65,000 and
  // target 100, the difference is 636, so the angle turns forward through 0 and lands on 100.
  const int16_t diff = static_cast<int16_t>(static_cast<uint16_t>(target - angle));
  return static_cast<uint16_t>(angle + std::clamp<int32_t>(diff, -step, step));
}

// The view closes in on the point 8 units above the body; true once there.
bool closeIn(DeathView& view, const int32_t* body) {
  view.pos[0] = approach(view.pos[0], body[0], 4096);
  view.pos[1] = approach(view.pos[1], body[1], 4096);
  view.pos[2] = approach(view.pos[2], body[2] + kViewHeight, 2048);
  view.pitch = turnToward(view.pitch, kStraightDown, 910);
  view.yaw = turnToward(view.yaw, 0, 910);
  // The angles must match exactly, while each axis may be up to 2047 away. The height closes in at
  // half the horizontal rate.
  return view.yaw == 0 && view.pitch == kStraightDown && std::abs(int64_t{view.pos[0]} - body[0]) <= 2047 &&
         std::abs(int64_t{view.pos[1]} - body[1]) <= 2047 &&
         std::abs(int64_t{view.pos[2]} - body[2] - kViewHeight) <= 2047;
}

// The nearest restart point by horizontal distance (the first on ties), or
// null for an empty list.
const RestartTables::Point* nearestPoint(const std::vector<RestartTables::Point>& points, const int32_t* pos) {
  const RestartTables::Point* best = nullptr;
  int64_t bestDistance = 0;
  for (const RestartTables::Point& p : points) {
    const int64_t dx = int64_t{p.x} - pos[0], dy = int64_t{p.y} - pos[1];
    // Squared distance in 64 bits avoids a square root and overflow, and z is ignored. Because the
    // comparison is strict, the first point wins a tie.
    const int64_t d = dx * dx + dy * dy;
    if (!best || d < bestDistance) {
      best = &p;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

// ---------------------------------------------------------------------------
// Money and grants.

void Game::giveMoney(unsigned amount) { money = clampMoney(int64_t{money} + amount); }

// Returns the new balance. Asking for more than the player has leaves 0, so callers see what
// remains, not what was taken.
int Game::takeMoney(unsigned amount) {
  money = clampMoney(int64_t{money} - amount);
  return money;
}

bool Game::damagePlayer(int amount) {
  // Returns false and changes nothing for a non-positive amount, or when the player is dead or
  // already busted.
  if (amount <= 0 || player.dead || arrest.busted) return false;
  if (!inVehicle(*this)) {
    player.takeDamage(amount, false);
    if (bloodEmitter) {
      for (int i = 0; i < 3; ++i) bloodEmitter->addParticle(player.pos);
    }
    return true;
  }
  // In a vehicle, the armour-adjusted damage is taken directly from health with a floor of 0, and
  // reaching 0 kills through the vehicle path.
  player.health = std::max(0, player.health - player.fixDamageForArmour(static_cast<unsigned>(amount)));
  if (player.health == 0) killInVehicle(vehicles[static_cast<size_t>(playerVehicle)]);
  return true;
}

bool Game::giveWeapon(int weapon, int ammo, bool flag) {
  const bool given = weapons.give(weapon, ammo, flag);
  // Only a grant that weapons.give accepted counts as a pickup in the stats.
  if (given) stats.incWeaponsPickedUp();
  return given;
}

// ---------------------------------------------------------------------------
// The death view.

void Game::updateDeath() {
  DeathView& view = deathState.view;
  if (!view.started) {
    view.started = 1;
    // respawn clears started but leaves ticks from the last death, so the view is reseeded from
    // the foot camera here. beginArrest seeds the view itself and sets ticks to 0, which skips
    // this step.
    if (view.ticks != 0) {
      leaveFootView(view.pos, view.yaw, view.pitch);
      view.settled = 0;
    }
    view.ticks = 1;
  } else {
    ++view.ticks;
  }

  // A negative timer means no busted/wasted sequence is running. This starts one exactly once per
  // death, copying the busted flag and counting the stat.
  if (deathState.watcherTimer < 0) {
    deathState.watcherStage = 0;
    deathState.watcherTimer = 0;
    deathState.watcherBusted = arrest.busted;
    if (arrest.busted)
      stats.incNumberOfTimesBusted();
    else
      stats.incNumberOfTimesWasted();
  }

  if (view.settled) {
    // Once the view is over the body, it rises until it reaches kViewCeiling.
    view.pos[2] = std::min(view.pos[2] + 819, kViewCeiling);
    return;
  }
  if (closeIn(view, player.pos)) view.settled = 1;
}

// ---------------------------------------------------------------------------
// The busted/wasted sequence.

namespace {

void advanceClock(Game& game) {
  int32_t& time = game.world.cycle.time;
  const int32_t later = time + kRespawnHours;
  time = later % kDayLength;
  // For example, time 80,000 + 24,576 = 104,576 wraps to 6,272 and counts a day passed.
  if (later >= kDayLength) game.stats.incDaysPassedInGame();
}

}  // namespace

void Game::processDeathWatcher() {
  DeathState& death = deathState;
  if (death.watcherTimer < 0) return;
  // Each stage's timer counts in steps of 2. Stage 2 therefore waits 59 calls (118 > 117), and
  // stage 6 waits 10 calls (20 > 18).
  death.watcherTimer += 2;
  const bool busted = death.watcherBusted != 0;
  auto next = [&death] {
    ++death.watcherStage;
    death.watcherTimer = 0;
  };
  // Each call runs one stage in this order: open the screen, show the text, wait, respawn, close
  // the screen, wait, fade in, then a final step. After that the timer is set to −1 and the
  // watcher goes idle.
  switch (death.watcherStage) {
    case 0:
      if (deathScreen.loaded) deathScreen.open(busted);
      next();
      break;
    case 1: {
      hudText.displayBustedWasted(mainText(busted ? kBustedText : kWastedText), 5, 125, true, true);
      next();
      break;
    }
    case 2:
      if (death.watcherTimer > 117) next();
      break;
    case 3:
      next();
      break;
    case 4:
      respawn();
      next();
      break;
    case 5:
      deathScreen.close();
      next();
      break;
    case 6:
      if (death.watcherTimer > 18) {
        fade.in(12, nullptr);
        next();
      }
      break;
    case 7:
      next();
      break;
    default:
      death.watcherTimer = -1;
      break;
  }
}

void Game::respawn() {
  const bool busted = deathState.watcherBusted != 0;
  // Clearing started makes the next updateDeath rebuild the view for a later death.
  deathState.view.started = 0;

  // The busted flag chooses police stations or hospitals, nearest to where the player fell. With
  // an empty list, the player goes to startPosition.
  const RestartTables::Point* point = nearestPoint(busted ? restarts.police : restarts.hospital, player.pos);
  if (point) {
    player.pos[0] = point->x;
    player.pos[1] = point->y;
    player.pos[2] = point->z;
    // Degrees become a 16-bit angle. For example, 90 gives 16,384, and 270 gives 49,152, which
    // reads as −16,384 after the int16_t cast.
    player.setHeading(static_cast<int16_t>(point->heading * 65'536 / 360));
  } else {
    std::copy(startPosition, startPosition + 3, player.pos);
  }
  player.placeOnGround(&collision);
  player.dead = 0;
  player.health = 127;
  player.resetReaction();

  if (busted) weapons.clearAll();
  const int fee = busted ? kArrestFee : kHospitalFee;
  // The stat records only what the player could pay. With 60 money and a 100 fee, the stat gets 60
  // and money becomes 0.
  stats.add(busted ? StatField::policeFees : StatField::hospitalFees, static_cast<uint32_t>(std::min(money, fee)));
  money = clampMoney(int64_t{money} - fee);

  wanted.reset();
  arrest.busted = 0;
  arrest.held = 0;
  arrest.surrendering = 0;
  arrest.officer = 0;

  pedCam.reset(player.pos, player.heading());
  // This blocks until streaming reports done around the new position, given in world units (4096
  // per unit).
  while (!world.stream(static_cast<float>(player.pos[0]) / 4096.0f, static_cast<float>(player.pos[1]) / 4096.0f, 64)) {
  }
  // The clock moves on only after the player is placed.
  advanceClock(*this);
}
