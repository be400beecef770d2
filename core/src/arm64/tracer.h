// Recovers the constant arguments of the calls an initialiser function makes,
// without running it: one linear walk over its arm64 code that tracks which
// registers and stack slots hold known constants and snapshots them at every
// call. No branch is followed; every instruction form not understood makes the
// registers it writes unknown.
#pragma once

#include <capstone/capstone.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arm64/game_elf.h"

namespace dizoda {

// All tracer arithmetic is 128-bit two's complement with wrap-around.
using Int128 = __int128;

// What the tracer knows of a register or memory slot.
class TraceValue {
 public:
  static TraceValue known(Int128 value) { return TraceValue(true, value); }
  static TraceValue unknown() { return TraceValue(false, 0); }
  bool is_known() const { return known_; }
  Int128 value() const { return value_; }  // 0 when unknown
  bool operator==(const TraceValue&) const = default;

 private:
  TraceValue(bool known, Int128 value) : known_(known), value_(value) {}
  bool known_;
  Int128 value_;
};

// Register name ("x0".."x30", "sp", "d0", ...) -> value. An absent register
// and one present with Unknown mean the same.
using RegisterMap = std::map<std::string, TraceValue, std::less<>>;
// Exact start address of a store -> the whole value stored there.
using MemoryMap = std::map<Int128, TraceValue>;

// The seeds of every scan: x0 is the traced member function's `this`, so an
// address derived from it names a field of the object; sp is a stack base far from it.
inline constexpr Int128 TRACE_THIS_SEED = 0x600000000000;
inline constexpr Int128 TRACE_STACK_SEED = 0x700000000000;

// One call instruction reached by the walk.
struct CallRecord {
  std::string callee;   // the callee's symbol name; empty when unresolved
  RegisterMap registers;  // just before the call
  MemoryMap memory;

  // The Known value of a register or memory slot; nothing when absent or Unknown.
  std::optional<Int128> known_register(std::string_view name) const;
  std::optional<Int128> known_memory(Int128 address) const;
};

// Traces the function of a dynamic symbol; "Missing initializer {}." when the
// library has no symbol of that name.
std::expected<std::vector<CallRecord>, std::string> trace_initializer(const GameElf& elf, std::string_view name);

// Walks code that starts at `start`.
std::expected<std::vector<CallRecord>, std::string> scan_initializer(const GameElf& elf,
                                                                     std::span<const uint8_t> bytes,
                                                                     uint64_t start);

// The disassembler's name of a register, with "w" views renamed to their "x"
// register; empty for an id without a name.
std::string register_name(const GameElf& elf, unsigned reg);

std::optional<TraceValue> register_value(const RegisterMap& registers, std::string_view name);
std::optional<TraceValue> take_register(RegisterMap& registers, std::string_view name);

// Value of an operand: immediates as they are, the zero register as 0,
// registers from the map; anything else Unknown.
TraceValue operand_value(const GameElf& elf, const RegisterMap& registers, const cs_arm64_op& operand);

// Stores a value into a register operand; a 32-bit ("w") destination keeps
// only the low 32 bits. Other operand kinds are ignored.
void write_register(const GameElf& elf, RegisterMap& registers, const cs_arm64_op& destination, TraceValue value);

// The value as an unsigned 64-bit address, when it is one.
std::optional<uint64_t> as_u64(Int128 value);

}  // namespace dizoda
