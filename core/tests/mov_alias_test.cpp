#include "arm64/mov_alias.h"

#include <gtest/gtest.h>

#include <string>

#include "arm64/game_elf.h"

using namespace dizoda;

namespace {

struct Presented {
  std::string text;  // mnemonic and operands as printed
  bool rewritten;
  int64_t immediate;  // of the "mov" form; 0 otherwise
};

Presented present(const Disassembler& d, uint32_t word) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  cs_insn* insn = nullptr;
  if (cs_disasm(d.handle(), bytes, 4, 0x1000, 1, &insn) != 1) return {"undecodable", false, 0};
  bool rewritten = present_mov_alias(d.handle(), *insn);
  const cs_arm64& arm = insn->detail->arm64;
  Presented p{std::string(insn->mnemonic) + " " + insn->op_str, rewritten, 0};
  if (rewritten) {
    EXPECT_EQ(arm.op_count, 2);
    EXPECT_EQ(arm.operands[0].type, ARM64_OP_REG);
    EXPECT_EQ(arm.operands[1].type, ARM64_OP_IMM);
    EXPECT_EQ(arm.operands[1].shift.value, 0u);
    p.immediate = arm.operands[1].imm;
  }
  cs_free(insn, 1);
  return p;
}

}  // namespace

// The forms shown as "mov" are exactly those that the GNU disassembler (and
// capstone 5) print as mov; the others keep their own mnemonic.
TEST(MovAlias, PresentsImmediateMovesAsTheMovAlias) {
  auto d = Disassembler::open_arm64();
  ASSERT_TRUE(d) << d.error();
  struct Case {
    uint32_t word;
    std::string text;
    bool rewritten;
    int64_t immediate;
  };
  const Case cases[] = {
      {0x52800201, "mov w1, #0x10", true, 0x10},                             // movz w1, #0x10
      {0xd2a24682, "mov x2, #0x12340000", true, 0x12340000},                 // movz x2, #0x1234, lsl #16
      {0x92800001, "mov x1, #-1", true, -1},                                 // movn x1, #0
      {0x12800001, "mov w1, #-1", true, -1},                                 // movn w1, #0
      {0x92a24682, "mov x2, #-0x12340001", true, -0x12340001},               // movn x2, #0x1234, lsl #16
      {0x32089fe3, "mov w3, #-0xff0100", true, -0xff0100},                   // orr w3, wzr, #0xff00ff00
      {0xb200f3e4, "mov x4, #0x5555555555555555", true, 0x5555555555555555},  // orr x4, xzr, #0x5555...
      {0xb2103fe9, "mov x9, #-0xffff00010000", true, -0xffff00010000},     // orr x9, xzr, #0xffff0000ffff0000
      {0x32089fff, "mov wsp, #-0xff0100", true, -0xff0100},                  // orr wsp, wzr, #0xff00ff00
      // Forms that an earlier alias encodes, and other instructions, stay as they are.
      {0xd2a00001, "movz x1, #0, lsl #16", false, 0},
      {0x92a00001, "movn x1, #0, lsl #16", false, 0},
      {0x129fffe1, "movn w1, #0xffff", false, 0},
      {0x321c03e1, "orr w1, wzr, #0x10", false, 0},
      {0xb2401c41, "orr x1, x2, #0xff", false, 0},
      {0xf2c00401, "movk x1, #0x20, lsl #32", false, 0},
      {0xaa0603e5, "mov x5, x6", false, 0},
  };
  for (const Case& c : cases) {
    Presented p = present(*d, c.word);
    EXPECT_EQ(p.text, c.text) << std::hex << c.word;
    EXPECT_EQ(p.rewritten, c.rewritten) << c.text;
    EXPECT_EQ(p.immediate, c.immediate) << c.text;
  }
}
