#include "arm64/tracer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "gamelib_fixture.h"
#include "testkit/elf_builder.h"

using namespace dizoda;
using testkit::Bytes;
using testkit::ElfBuilder;

namespace {

std::string hex(Int128 v) {
  unsigned __int128 magnitude = v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[static_cast<int>(magnitude & 15)]);
    magnitude >>= 4;
  } while (magnitude != 0);
  return (v < 0 ? "-0x" : "0x") + digits;
}

std::string text(const TraceValue& v) { return v.is_known() ? hex(v.value()) : "?"; }

// "name=value" for every register entry in map order; Unknown entries show "?".
std::string registers_text(const CallRecord& record) {
  std::string out;
  for (const auto& [name, value] : record.registers) out += (out.empty() ? "" : " ") + name + "=" + text(value);
  return out;
}

std::string memory_text(const CallRecord& record) {
  std::string out;
  for (const auto& [address, value] : record.memory) out += (out.empty() ? "" : " ") + hex(address) + "=" + text(value);
  return out;
}

Bytes code(std::initializer_list<uint32_t> words) {
  testkit::ByteWriter w;
  for (uint32_t word : words) w.u32(word);
  return w.take();
}

uint32_t branch(uint32_t opcode, uint64_t pc, uint64_t target) {
  return opcode | (static_cast<uint32_t>((target - pc) >> 2) & 0x3ffffff);
}
uint32_t bl(uint64_t pc, uint64_t target) { return branch(0x94000000, pc, target); }
uint32_t b(uint64_t pc, uint64_t target) { return branch(0x14000000, pc, target); }

constexpr uint64_t kStart = 0x50000;  // where the hand-written snippets are said to lie

class Tracer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = load_game_elf(gamelib_bytes());
    ASSERT_TRUE(loaded) << loaded.error();
    elf_.emplace(std::move(*loaded));
    local_ = elf_->symbols.at("_ZN12TraceFixture5LocalEv").value;
  }
  const GameElf& elf() const { return *elf_; }

  std::optional<GameElf> elf_;
  uint64_t local_ = 0;
};

TEST_F(Tracer, FixtureInitialiserGivesTheCallsWithTheirKnownArguments) {
  auto calls = trace_initializer(elf(), "_ZN12TraceFixture4InitEv");
  ASSERT_TRUE(calls) << calls.error();
  ASSERT_EQ(calls->size(), 4u);  // the call after the tail call is never reached
  const auto& c = *calls;
  const std::string stack = "0x6fffffffffc0=0x2a 0x6fffffffffc8=0x0 0x6fffffffffd0=0x3ff8000000000000 0x6fffffffffd8=0x10";

  // Through the PLT stub and its JUMP_SLOT relocation. x5 (movk) and x7 (a
  // plain load) are unknown; stores record whole values at exact addresses.
  EXPECT_EQ(c[0].callee, "_ZN12TraceFixture6DefineEiiiiiii");
  EXPECT_EQ(registers_text(c[0]),
            "d0=0x3ff8000000000000 sp=0x6fffffffffc0 x0=0x600000000014 x1=0x10 x19=0x600000000000 x2=-0x1 "
            "x20=0x2a x3=0xffffffff x4=0x12340000 x6=0x5555555555555555 x8=0x20000");
  EXPECT_EQ(memory_text(c[0]), stack);
  EXPECT_EQ(c[0].known_memory(*c[0].known_register("sp") + 16), 0x3ff8000000000000);

  // x0..x18 were dropped by the call; x19, x20 and d0 survive it. The
  // instruction after the in-function branch is walked too.
  EXPECT_EQ(c[1].callee, "_ZN12TraceFixture5LocalEv");
  EXPECT_EQ(registers_text(c[1]),
            "d0=0x3ff8000000000000 sp=0x6fffffffffc0 x0=0x600000000000 x1=0x2a x19=0x600000000000 x2=0x63 x20=0x2a");
  EXPECT_EQ(memory_text(c[1]), stack);

  EXPECT_EQ(c[2].callee, "");  // a function without a dynamic symbol
  EXPECT_EQ(registers_text(c[2]), "d0=0x3ff8000000000000 sp=0x6fffffffffc0 x19=0x600000000000 x20=0x2a");

  // The tail call: the epilogue's loads made x19 and x20 unknown, sp is back at its seed.
  EXPECT_EQ(c[3].callee, "_ZN12TraceFixture4TailEv");
  EXPECT_EQ(registers_text(c[3]), "d0=0x3ff8000000000000 sp=0x700000000000");
  EXPECT_EQ(memory_text(c[3]), stack);
  EXPECT_EQ(c[3].known_register("x19"), std::nullopt);
}

TEST_F(Tracer, PreIndexedPushMakesTheStackUnknownAndRetEndsTheWalk) {
  auto calls = trace_initializer(elf(), "_ZN12TraceFixture8PrologueEv");
  ASSERT_TRUE(calls) << calls.error();
  ASSERT_EQ(calls->size(), 1u);
  EXPECT_EQ(registers_text((*calls)[0]), "x0=0x600000000000 x1=0x1");
  EXPECT_EQ(memory_text((*calls)[0]), "0x600000000004=0x1");  // the store through sp was lost
}

TEST_F(Tracer, MissingInitializerNamesTheSymbol) {
  auto calls = trace_initializer(elf(), "_ZN12cZoneManager17DefinePopProfilesEv");
  ASSERT_FALSE(calls);
  EXPECT_EQ(calls.error(), "Missing initializer _ZN12cZoneManager17DefinePopProfilesEv.");
}

TEST_F(Tracer, InstructionFormsFollowTheirRules) {
  const uint64_t at = kStart;
  struct Case {
    const char* what;
    Bytes code;
    std::string registers;  // of the first call
    std::string memory = "";
  };
  const std::vector<Case> cases = {
      {"shifted register and shifted immediate operands",
       code({0xd2800062 /* mov x2, #3 */, 0x8b020c01 /* add x1, x0, x2, lsl #3 */,
             0x91400403 /* add x3, x0, #1, lsl #12 */, bl(at + 12, local_)}),
       "sp=0x700000000000 x0=0x600000000000 x1=0x600000000018 x2=0x3 x3=0x600000001000"},
      {"32-bit results keep their low half",
       code({0x12800001 /* mov w1, #-1 */, 0x11000421 /* add w1, w1, #1 */, 0x92800002 /* mov x2, #-1 */,
             bl(at + 12, local_)}),
       "sp=0x700000000000 x0=0x600000000000 x1=0x0 x2=-0x1"},
      {"a store below the moved stack pointer",
       code({0xd10103ff /* sub sp, sp, #0x40 */, 0x528000e8 /* mov w8, #7 */, 0xb90003e8 /* str w8, [sp] */,
             bl(at + 12, local_)}),
       "sp=0x6fffffffffc0 x0=0x600000000000 x8=0x7", "0x6fffffffffc0=0x7"},
      {"a constant load from an address built by mov",
       code({0xd2a00048 /* mov x8, #0x20000 */, 0xfd400502 /* ldr d2, [x8, #8] */, bl(at + 8, local_)}),
       "d2=0x3ff8000000000000 sp=0x700000000000 x0=0x600000000000 x8=0x20000"},
      {"a constant load through an unknown base",
       code({0xfd400121 /* ldr d1, [x9] */, bl(at + 4, local_)}), "d1=? sp=0x700000000000 x0=0x600000000000"},
      {"a literal load is no memory operand",
       code({0x5c000063 /* ldr d3, <literal> */, bl(at + 4, local_)}),
       "d3=? sp=0x700000000000 x0=0x600000000000"},
      {"a backward branch inside the function is passed over",
       code({0x52800021 /* mov w1, #1 */, b(at + 4, at), 0x52800042 /* mov w2, #2 */, bl(at + 12, local_)}),
       "sp=0x700000000000 x0=0x600000000000 x1=0x1 x2=0x2"},
      {"the walk stops at bytes that do not decode",
       code({0x528000a1 /* mov w1, #5 */, bl(at + 4, local_), 0xffffffff, bl(at + 12, local_)}),
       "sp=0x700000000000 x0=0x600000000000 x1=0x5"},
  };
  for (const Case& c : cases) {
    auto calls = scan_initializer(elf(), c.code, at);
    ASSERT_TRUE(calls) << c.what << ": " << calls.error();
    ASSERT_EQ(calls->size(), 1u) << c.what;
    EXPECT_EQ((*calls)[0].callee, "_ZN12TraceFixture5LocalEv") << c.what;
    EXPECT_EQ(registers_text((*calls)[0]), c.registers) << c.what;
    EXPECT_EQ(memory_text((*calls)[0]), c.memory) << c.what;
  }
}

TEST_F(Tracer, ScansEndQuietlyOrWithTheTextOfTheirFault) {
  const uint64_t at = kStart;
  struct Case {
    const char* what;
    Bytes code;
    std::string result;  // the number of calls, or the error text
  };
  Bytes cut = code({bl(at, local_)});
  cut.push_back(0x20);
  const std::vector<Case> cases = {
      {"no bytes", {}, "0 calls"},
      {"nothing decodes", code({0xffffffff, bl(at + 4, local_)}), "0 calls"},
      {"bytes end inside an instruction", cut, "1 calls"},
      {"ret ends the walk", code({0xd65f03c0, bl(at + 4, local_)}), "0 calls"},
      {"a tail call ends the walk", code({b(at, local_), bl(at + 4, local_)}), "1 calls"},
      {"a call outside every file-backed segment", code({bl(at, 0x4000000)}), "Address 0x4000000 is not file-backed."},
      {"a constant load above 64 bits",
       code({0x928000e8 /* mov x8, #-8 */, 0xfd400100 /* ldr d0, [x8] */}), "Invalid constant load address."},
      {"a constant load from memory-only data",
       code({0xd2a00068 /* mov x8, #0x30000 */, 0xfd400900 /* ldr d0, [x8, #16] */}),
       "Address 0x30010 is not file-backed."},
  };
  for (const Case& c : cases) {
    auto calls = scan_initializer(elf(), c.code, at);
    EXPECT_EQ(calls ? std::to_string(calls->size()) + " calls" : calls.error(), c.result) << c.what;
  }
}

TEST(TracerStubs, CalleesOfStubsComeFromTheRelocationOfTheirSlot) {
  // Code at 0x1000: two stubs whose slots lie on page 0x2000, one of them
  // relocated; then bytes that decode to nothing; then the traced code.
  const uint32_t adrp = 0xb0000010;  // adrp x16, <the next page>: 0x2000 from either stub
  Bytes text = code({
      adrp, 0xf9400a11 /* ldr x17, [x16, #0x10] */, 0x91004210, 0xd61f0220,     // 0x1000
      adrp, 0xf9400e11 /* ldr x17, [x16, #0x18] */, 0x91006210, 0xd61f0220,  // 0x1010
      0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff,                                // 0x1020
      bl(0x1030, 0x1000), bl(0x1034, 0x1010), bl(0x1038, 0x1020), 0xd65f03c0,        // 0x1030
  });
  ElfBuilder b;
  b.add_loaded(".text", 0x1000, text);
  uint32_t dynsym = static_cast<uint32_t>(b.add_dynsym({{"Init", 0x1030, 16}, {"Target", 0, 0}}));
  b.add_build_id(std::string(SUPPORTED_BUILD_ID));
  b.add_relocations(".rela.plt", true, dynsym, {{0x2010, 2, ElfBuilder::R_AARCH64_JUMP_SLOT, 0}});
  Bytes bytes = b.build();
  auto elf = load_game_elf(bytes);
  ASSERT_TRUE(elf) << elf.error();

  auto calls = trace_initializer(*elf, "Init");
  ASSERT_TRUE(calls) << calls.error();
  ASSERT_EQ(calls->size(), 3u);
  EXPECT_EQ((*calls)[0].callee, "Target");
  EXPECT_EQ((*calls)[1].callee, "");
  EXPECT_EQ((*calls)[2].callee, "");
}

TEST_F(Tracer, RegisterNamesShareOneEntryForBothViews) {
  EXPECT_EQ(register_name(elf(), ARM64_REG_W1), "x1");
  EXPECT_EQ(register_name(elf(), ARM64_REG_X1), "x1");
  EXPECT_EQ(register_name(elf(), ARM64_REG_WZR), "xzr");
  EXPECT_EQ(register_name(elf(), ARM64_REG_WSP), "xsp");
  EXPECT_EQ(register_name(elf(), ARM64_REG_SP), "sp");
  EXPECT_EQ(register_name(elf(), ARM64_REG_D0), "d0");
  EXPECT_EQ(register_name(elf(), ARM64_REG_INVALID), "");

  RegisterMap registers;
  cs_arm64_op w3{};
  w3.type = ARM64_OP_REG;
  w3.reg = ARM64_REG_W3;
  write_register(elf(), registers, w3, TraceValue::known(-2));
  EXPECT_EQ(register_value(registers, "x3"), TraceValue::known(0xfffffffe));
  write_register(elf(), registers, w3, TraceValue::unknown());
  EXPECT_EQ(register_value(registers, "x3"), TraceValue::unknown());  // kept as an entry
  EXPECT_EQ(take_register(registers, "x3"), TraceValue::unknown());
  EXPECT_EQ(take_register(registers, "x3"), std::nullopt);

  cs_arm64_op wzr{};
  wzr.type = ARM64_OP_REG;
  wzr.reg = ARM64_REG_WZR;
  registers.insert_or_assign("xzr", TraceValue::known(5));  // never consulted
  EXPECT_EQ(operand_value(elf(), registers, wzr), TraceValue::known(0));
}

}  // namespace
