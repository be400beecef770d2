// timecycle.dat: 8 weathers x 38 parameters x 24 hours of little-endian i32
// in 20.12, weather first, then parameter, then hour. Every value not given
// is -1.0, the mark of an hour without a key.
#pragma once

#include <map>
#include <tuple>

#include "testkit/bytes.h"

namespace testkit {

// (weather, parameter, hour) -> value in units (written as round(value * 4096)).
using TimecycleValues = std::map<std::tuple<int, int, int>, double>;

Bytes timecycle_dat(const TimecycleValues& values);

}  // namespace testkit
