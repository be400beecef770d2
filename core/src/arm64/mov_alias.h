// capstone 4 prints immediate moves as the instructions that encode them
// (movz, movn, or orr with the zero register and a bitmask immediate); the
// tracer's mnemonic rules follow capstone 5, which prints the preferred "mov"
// alias. This is the one place that bridges the two.
#pragma once

#include <capstone/capstone.h>

namespace dizoda {

// Rewrites a decoded AArch64 instruction (detail on) into the "mov" alias form
// when capstone 5 would print it so: mnemonic "mov", operands {destination,
// immediate} with the value the register receives (sign-extended from the
// register's width) and no shift. Returns whether it rewrote the instruction.
bool present_mov_alias(csh handle, cs_insn& insn);

}  // namespace dizoda
