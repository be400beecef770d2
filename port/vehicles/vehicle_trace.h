// The vehicle physics trace: lines on standard output while ZOQ_CARDBG is
// set. The switch is read once, at the first trace point reached.
#pragma once

namespace vehicletrace {

bool dbg();

}  // namespace vehicletrace
