// Doors and the hatch: opening and closing them, the swing of each opening
// against its limit, and the stand points beside the doors.
#include "audio/sound.h"
#include "engine/lookups.h"
#include "vehicles/vehicle.h"

namespace {

constexpr uint8_t kIdle = 0;
constexpr uint8_t kClosing = 1;
constexpr uint8_t kOpening = 2;
constexpr uint8_t kFlung = 3;
constexpr int kHatch = 4;

bool isDoor(int door) { return door >= 0 && door < 4; }

// Past the limit the opening stops there and bounces back at half speed.
void limit(Vehicle::Door& d, uint16_t L) {
  if (d.angle > L) {
    d.angle = L;
    d.speed = int8_t(-(d.speed >> 1));
  }
}

void advance(Vehicle::Door& d) { d.angle = uint16_t(d.angle + d.speed); }

void swingFreely(Vehicle::Door& d, uint16_t L) {
  if (d.speed == 0) return;
  advance(d);
  if (d.speed >= 0) {
    limit(d, L);
  } else if (d.angle > L) {
    // Swung back past closed: it rests shut.
    d.angle = 0;
    d.speed = 0;
  }
}

}  // namespace

// Acts only on doors 0 to 3 that the model has (hasDoor at least 1). It plays the door sound at
// once, sets the state that updateDoors then steps, and sets the door's bit in both doorChanges
// and openDoors.
void Vehicle::openDoor(int door) {
  if (!isDoor(door) || hasDoor[door] < 1) return;
  TheSound().doorEvent(*this, true);
  doors[door].state = kOpening;
  doorChanges |= 1u << door;
  openDoors |= uint8_t(1u << door);
}

// The door's bit stays set in openDoors until updateDoors finishes the close or setDoorClosed
// runs.
void Vehicle::closeDoor(int door) {
  if (!isDoor(door) || hasDoor[door] <= 0) return;
  doors[door].state = kClosing;
  doorChanges |= 1u << door;
}

// Shuts the door at once without passing through kClosing. Angle, speed and both bits are cleared,
// but the state field keeps its value.
void Vehicle::setDoorClosed(int door) {
  if (!isDoor(door)) return;
  TheSound().doorEvent(*this, false);
  doors[door].angle = 0;
  doors[door].speed = 0;
  doorChanges &= ~(1u << door);
  openDoors &= uint8_t(~(1u << door));
}

// Odd doors take side offset 1 and even doors offset 0. When modelFlags has bit 4, only the x
// offset is added. A door outside 0 to 3 leaves out unwritten.
void Vehicle::doorSpawnPoint(int door, int* out) const {
  if (!isDoor(door)) return;
  const GameplayTables::Offset side = TheGameplayTables()->doorSideOffsets[size_t(door & 1)];
  out[0] = doorPos[door][0] + side.x;
  out[1] = doorPos[door][1] + ((modelFlags & 4) ? 0 : side.y);
  out[2] = 0;
}

// Openings not in mask, or whose debris panel is detached, are skipped. Index 4 drives the hatch
// with the same state machine as the doors.
void Vehicle::updateDoors(unsigned mask) {
  flapDoors();
  const auto& limits = TheGameplayTables()->doorOpenLimits;
  for (int i = 0; i <= kHatch; ++i) {
    if (!(mask & (1u << i)) || debris[i].detached) continue;
    Door& d = i == kHatch ? hatch : doors[i];
    const uint16_t L = limits[size_t(i)];
    switch (d.state) {
      case kFlung:
        // A flung opening loses 5 speed per tick while above 10 (25, 20, 15, 10) and holds 10
        // until the limit bounces it. Once it reaches the limit or drops below 10, it starts
        // closing from rest.
        if (d.angle < L && d.speed >= 10) {
          if (d.speed > 10) d.speed = int8_t(d.speed - 5);
          advance(d);
          limit(d, L);
        } else {
          d.speed = 0;
          d.state = kClosing;
        }
        break;
      case kOpening:
        // Opening drives at a fixed 10 per tick. At the limit the opening goes idle and keeps
        // swinging with whatever bounce speed limit left it.
        if (d.angle < L) {
          d.speed = 10;
          advance(d);
          limit(d, L);
        } else {
          d.state = kIdle;
          swingFreely(d, L);
        }
        break;
      case kClosing:
        // Closing replaces any positive speed with -5 and then adds -5 per tick until it reaches
        // -40. If the wrapped angle passes L, it went below zero and the opening rests shut.
        if (d.angle > 9) {
          if (d.speed > 0) {
            d.speed = -5;
          } else if (d.speed >= -39) {
            d.speed = int8_t(d.speed - 5);
          }
          advance(d);
          if (d.angle > L) {
            d.speed = 0;
            d.angle = 0;
          }
        } else if (i == kHatch) {
          d.state = kIdle;
        } else {
          TheSound().doorEvent(*this, false);
          d.speed = 0;
          d.angle = 0;
          doorChanges &= ~(1u << i);
          openDoors &= uint8_t(~(1u << i));
          d.state = kIdle;
        }
        break;
      default:
        swingFreely(d, L);
        break;
    }
  }
}
