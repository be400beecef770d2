/*
 * Rewrites capstone's decoded movz, movn and zero-register orr instructions into a "mov" of the
 * value the register receives, in both the operand detail and the printed text. The helpers follow
 * the alias preference chain: movz is kept only when the value is one 16-bit chunk at its shift,
 * movn only when no movz produces it, and orr only when neither can.
 */
#include "arm64/mov_alias.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace dizoda {

namespace {

// The preference chain of the alias printer: "movz lsl #0 > movz lsl #N >
// movn lsl #0 > movn lsl #N > orr". A form is shown as "mov" only when no
// earlier form in the chain encodes the same value.
bool is_movz_alias(uint64_t value, unsigned shift, unsigned width) {
  // 32-bit forms compare only the low word. Example: value 0x10000 with shift 16 has nothing
  // outside bits 16..31, so it is a movz alias.
  if (width == 32) value &= 0xffffffffu;
  if (value == 0 && shift != 0) return false;  // "#0" is movz with lsl #0
  return (value & ~(uint64_t{0xffff} << shift)) == 0;
}

bool is_any_movz_alias(uint64_t value, unsigned width) {
  for (unsigned shift = 0; shift + 16 <= width; shift += 16)
    if ((value & ~(uint64_t{0xffff} << shift)) == 0) return true;
  return false;
}

// A 32-bit inversion stays in the low word: 1 becomes 0xfffffffe.
uint64_t invert(uint64_t value, unsigned width) { return width == 32 ? ~value & 0xffffffffu : ~value; }

bool is_movn_alias(uint64_t value, unsigned shift, unsigned width) {
  if (is_any_movz_alias(value, width)) return false;
  return is_movz_alias(invert(value, width), shift, width);
}

bool is_any_movw_alias(uint64_t value, unsigned width) {
  return is_any_movz_alias(value, width) || is_any_movz_alias(invert(value, width), width);
}

int64_t sign_extend(uint64_t value, unsigned width) {
  return width == 32 ? static_cast<int32_t>(static_cast<uint32_t>(value)) : static_cast<int64_t>(value);
}

// capstone's own way of printing an immediate.
std::string immediate_text(int64_t v) {
  if (v >= 0) return v > 9 ? fmt::format("#0x{:x}", v) : fmt::format("#{}", v);
  // Negating in unsigned arithmetic keeps INT64_MIN from overflowing. Examples: 9 prints "#9", 10
  // "#0xa", -2 "#-2", -10 "#-0xa".
  uint64_t magnitude = 0 - static_cast<uint64_t>(v);
  return v < -9 ? fmt::format("#-0x{:x}", magnitude) : fmt::format("#-{}", magnitude);
}

unsigned register_width(csh handle, unsigned reg) {
  const char* name = cs_reg_name(handle, reg);
  return name && name[0] == 'w' ? 32 : 64;
}

}  // namespace

bool present_mov_alias(csh handle, cs_insn& insn) {
  if (!insn.detail) return false;
  cs_arm64& arm = insn.detail->arm64;
  const cs_arm64_op* ops = arm.operands;
  if (arm.op_count < 2 || ops[0].type != ARM64_OP_REG) return false;
  unsigned width = register_width(handle, ops[0].reg);

  uint64_t value = 0;
  switch (insn.id) {
    case ARM64_INS_MOVZ:
    case ARM64_INS_MOVN: {
      if (arm.op_count != 2 || ops[1].type != ARM64_OP_IMM) return false;
      unsigned shift = ops[1].shift.type == ARM64_SFT_LSL ? ops[1].shift.value : 0;
      // A shift at or beyond the register width would make the shift below undefined, so such
      // operands are left untouched.
      if (shift >= width) return false;
      uint64_t shifted = static_cast<uint64_t>(ops[1].imm) << shift;
      if (insn.id == ARM64_INS_MOVZ) {
        value = width == 32 ? shifted & 0xffffffffu : shifted;
        if (!is_movz_alias(value, shift, width)) return false;
      } else {
        // Example: movn w0, #0x1 gives shifted 1, inverted to 0xfffffffe. No movz chunk makes that
        // value, so the instruction becomes mov w0, #-2 after sign extension.
        value = invert(shifted, width);
        if (!is_movn_alias(value, shift, width)) return false;
      }
      break;
    }
    case ARM64_INS_ORR: {
      if (arm.op_count != 3 || ops[1].type != ARM64_OP_REG ||
          (ops[1].reg != ARM64_REG_WZR && ops[1].reg != ARM64_REG_XZR) || ops[2].type != ARM64_OP_IMM)
        return false;
      value = static_cast<uint64_t>(ops[2].imm);
      if (width == 32) value &= 0xffffffffu;
      // An orr immediate that movz or movn could also produce stays an orr.
      if (is_any_movw_alias(value, width)) return false;
      break;
    }
    default:
      return false;
  }

  int64_t imm = sign_extend(value, width);
  cs_arm64_op dest = ops[0];
  cs_arm64_op source{};
  // A vector_index of -1 marks the operand as having no vector lane.
  source.vector_index = -1;
  source.type = ARM64_OP_IMM;
  source.imm = imm;
  source.access = CS_AC_READ;
  arm.operands[0] = dest;
  arm.operands[1] = source;
  arm.op_count = 2;

  // snprintf truncates to fit capstone's fixed mnemonic and operand buffers.
  std::snprintf(insn.mnemonic, sizeof insn.mnemonic, "mov");
  std::string text = fmt::format("{}, {}", cs_reg_name(handle, dest.reg), immediate_text(imm));
  std::snprintf(insn.op_str, sizeof insn.op_str, "%s", text.c_str());
  return true;
}

}  // namespace dizoda
