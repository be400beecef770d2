// Arbitrary bytes as garages.dat: every whole 16-byte record becomes a
// garage and nothing else, and the doors, queries and when-open functions
// work on whatever the records hold.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/scratch_file.h"
#include "story/garages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Garages garages;
  garages.parse(std::span<const uint8_t>(data, size));
  // Only whole records count: a 35-byte input with 16-byte records gives two garages, and the
  // trailing three bytes are dropped without an error.
  fuzzscratch::check(static_cast<size_t>(garages.count()) == size / Garages::kRecordSize);

  int opened = 0;
  for (int i = 0; i < garages.count(); ++i) {
    // Each callback is registered before its garage is opened, so the check after the ticks
    // expects it to have run exactly once per garage.
    garages.whenOpen(i, [&opened] { ++opened; });
    garages.open(i);
  }
  // The checks below rely on 17 ticks being enough to take every lift from closed to kLiftOpen.
  for (int t = 0; t < 17; ++t) garages.process();
  fuzzscratch::check(opened == garages.count());
  for (int i = 0; i < garages.count(); ++i) {
    fuzzscratch::check(garages.state(i) == Garages::Open && garages.garages[size_t(i)].lift == Garages::kLiftOpen);
    int at[3];
    garages.position(i, at);
    fuzzscratch::check(garages.closest(at) >= 0);
    Collision::Prop prop;
    prop.kind = 1;
    prop.type = static_cast<uint16_t>(garages.garages[size_t(i)].doorModel);
    prop.x = garages.garages[size_t(i)].doorPoint[0];
    prop.y = garages.garages[size_t(i)].doorPoint[1];
    // The prop carries garage i's own door model and point, so a match is required; an earlier
    // garage with the same door model and point may answer first, hence door <= i and not door ==
    // i.
    const int door = garages.doorOf(prop);
    fuzzscratch::check(door >= 0 && door <= i);
    garages.doorZ(i);
    garages.close(i);
  }
  // The same 17 ticks must bring every door back to Closed.
  for (int t = 0; t < 17; ++t) garages.process();
  for (int i = 0; i < garages.count(); ++i) fuzzscratch::check(garages.state(i) == Garages::Closed);
  return 0;
}
