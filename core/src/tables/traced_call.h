// Arguments of a traced call (CallRecord) as the arm64 procedure call
// standard passes them: x1 .. x7 after `this`, then 8-byte stack slots at
// sp, sp + 8, ... at the moment of the call.
#pragma once

#include <optional>
#include <string_view>

#include "arm64/tracer.h"

namespace dizoda {

// 128-bit addition with wrap-around, as the tracer computes addresses.
inline Int128 add_wrapping(Int128 a, Int128 b) {
  using UInt128 = unsigned __int128;
  return static_cast<Int128>(static_cast<UInt128>(a) + static_cast<UInt128>(b));
}

// The Known value of stack argument `slot` (memory[sp + 8 * slot]); nothing
// when sp or the slot is not Known.
inline std::optional<Int128> stack_argument(const CallRecord& call, int slot) {
  auto sp = call.known_register("sp");
  if (!sp) return std::nullopt;
  return call.known_memory(add_wrapping(*sp, Int128{8} * slot));
}

inline bool in_range(const std::optional<Int128>& value, Int128 low, Int128 high) {
  return value && *value >= low && *value <= high;
}

}  // namespace dizoda
