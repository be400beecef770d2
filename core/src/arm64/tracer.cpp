/*
 * Follows an initializer's code in a straight line while keeping maps of the registers and memory
 * addresses that hold known 128-bit values. At each call it records the callee's name with copies
 * of both maps. trace_initializer finds the function by its dynamic symbol, and scan_initializer
 * feeds each decoded instruction to a Scan, stopping at ret, a tail call or the end of the bytes.
 * Callees are named from dynamic symbols or, for linkage stubs, from the relocation of the slot
 * the stub loads.
 */
#include "arm64/tracer.h"

#include <fmt/format.h>

#include <cstring>

#include "arm64/mov_alias.h"

namespace dizoda {

namespace {

using UInt128 = unsigned __int128;

// Decodes one instruction at a time with instruction detail, presenting
// capstone 4's immediate moves in capstone 5's "mov" form.
class InstructionStream {
 public:
  // The stream shares the GameElf's capstone handle and reuses one cs_insn buffer, so the pointer
  // next() returns is overwritten by the following call. A failed cs_malloc leaves insn_ null,
  // which next() reports as a memory error.
  InstructionStream(const GameElf& elf, std::span<const uint8_t> bytes, uint64_t address)
      : disassembler_(elf.disassembler),
        handle_(elf.disassembler.handle()),
        insn_(cs_malloc(handle_)),
        code_(bytes.data()),
        size_(bytes.size()),
        address_(address) {}
  ~InstructionStream() {
    if (insn_) cs_free(insn_, 1);
  }
  InstructionStream(const InstructionStream&) = delete;
  InstructionStream& operator=(const InstructionStream&) = delete;

  // The next instruction; nullptr once the bytes end or stop decoding. Fails
  // only when nothing decodes with a disassembler error, or when an
  // instruction has no detail.
  std::expected<const cs_insn*, std::string> next() {
    if (!insn_) return std::unexpected(std::string(cs_strerror(CS_ERR_MEM)));
    if (!cs_disasm_iter(handle_, &code_, &size_, &address_, insn_)) {
      // Once any instruction has decoded, a decode failure ends the stream instead of failing it.
      if (!decoded_any_ && cs_errno(handle_) != CS_ERR_OK) return std::unexpected(disassembler_.last_error());
      return nullptr;
    }
    decoded_any_ = true;
    if (!insn_->detail) return std::unexpected(disassembler_.last_error());
    present_mov_alias(handle_, *insn_);
    return insn_;
  }

 private:
  const Disassembler& disassembler_;
  csh handle_;
  cs_insn* insn_;
  const uint8_t* code_;
  size_t size_;
  uint64_t address_;
  bool decoded_any_ = false;
};

std::string operand_error(uint64_t address) { return fmt::format("Unexpected operands at 0x{:x}.", address); }

// The callee of a call to `target`: its dynamic symbol, else the symbol that
// the relocation of a procedure-linkage stub's slot names.
std::expected<std::string, std::string> resolve_callee(const GameElf& elf, uint64_t target) {
  if (auto name = lookup_address(elf.symbol_names, target)) return std::string(*name);
  // 16 bytes hold four instructions, enough for a stub.
  auto stub = read_virtual(elf, target, 16);
  if (!stub) return std::unexpected(stub.error());
  InstructionStream stream(elf, *stub, target);
  bool armed = false;
  Int128 page = 0;
  for (;;) {
    auto next = stream.next();
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    const cs_insn& insn = **next;
    const cs_arm64& arm = insn.detail->arm64;
    if (std::strcmp(insn.mnemonic, "adrp") == 0) {
      // Only an adrp with an immediate page arms the search, and a later adrp replaces the page.
      armed = arm.op_count >= 2 && arm.operands[1].type == ARM64_OP_IMM;
      page = armed ? arm.operands[1].imm : 0;
    } else if (std::strcmp(insn.mnemonic, "ldr") == 0 && armed) {
      Int128 slot = page;
      // The slot is the page plus the ldr's displacement. The first armed ldr decides the result:
      // a slot with no relocation, or one outside 64 bits, gives an empty name.
      if (arm.op_count >= 2 && arm.operands[1].type == ARM64_OP_MEM) slot += arm.operands[1].mem.disp;
      auto address = as_u64(slot);
      auto name = address ? lookup_address(elf.reloc_symbols, *address) : std::nullopt;
      return std::string(name.value_or(std::string_view()));
    }
  }
  // Also empty when the stub has no adrp followed by ldr.
  return std::string();
}

// Adding in unsigned 128-bit arithmetic wraps instead of overflowing a signed value, which would
// be undefined.
Int128 wrapping_add(Int128 a, Int128 b) { return static_cast<Int128>(static_cast<UInt128>(a) + static_cast<UInt128>(b)); }
Int128 wrapping_sub(Int128 a, Int128 b) { return static_cast<Int128>(static_cast<UInt128>(a) - static_cast<UInt128>(b)); }
Int128 shift_left(Int128 v, unsigned amount) {
  return amount >= 128 ? 0 : static_cast<Int128>(static_cast<UInt128>(v) << amount);
}

enum class Flow { Continue, End };

class Scan {
 public:
  Scan(const GameElf& elf, uint64_t start, uint64_t length)
      : elf_(elf), start_(start), end_(start + length < start ? UINT64_MAX : start + length) {
    // sp and x0 start as known constants, so stack slots and the object's fields get known
    // addresses.
    registers_.insert_or_assign("sp", TraceValue::known(TRACE_STACK_SEED));
    registers_.insert_or_assign("x0", TraceValue::known(TRACE_THIS_SEED));
  }

  std::expected<Flow, std::string> step(const cs_insn& insn) {
    std::string_view m = insn.mnemonic;
    const cs_arm64& arm = insn.detail->arm64;
    if (m == "b" || m == "bl") return branch(insn, m == "bl");
    if (m == "mov" || m == "adrp") {
      if (arm.op_count < 2) return std::unexpected(operand_error(insn.address));
      // mov and adrp copy their source into the destination: an immediate (for adrp, capstone's
      // page address), a register's known value, or unknown.
      write_register(elf_, registers_, arm.operands[0], operand_value(elf_, registers_, arm.operands[1]));
      return Flow::Continue;
    }
    if (m == "add" || m == "sub") return add_sub(insn, m == "add");
    if (m == "str" || m == "strb" || m == "stur") return store(insn);
    if (m == "ldr") return load(insn);
    if (m == "ret") return Flow::End;
    // Any other instruction makes the registers it writes unknown; memory is left as it is.
    forget_written(insn);
    return Flow::Continue;
  }

  std::vector<CallRecord> take_calls() { return std::move(calls_); }

 private:
  std::expected<Flow, std::string> branch(const cs_insn& insn, bool link) {
    const cs_arm64& arm = insn.detail->arm64;
    if (arm.op_count == 0) return std::unexpected(operand_error(insn.address));
    uint64_t target = arm.operands[0].type == ARM64_OP_IMM ? static_cast<uint64_t>(arm.operands[0].imm) : 0;
    // A plain branch inside the function is not followed; scanning goes on with the next
    // instruction.
    if (!link && start_ <= target && target < end_) return Flow::Continue;
    auto callee = resolve_callee(elf_, target);
    if (!callee) return std::unexpected(callee.error());
    // The record copies the register and memory maps as they stand before the call.
    calls_.push_back({std::move(*callee), registers_, memory_});
    if (!link) return Flow::End;  // a tail call
    // x0..x18 are caller-saved in the AArch64 calling convention, so they become unknown after a
    // call, including x0's return value.
    for (int i = 0; i <= 18; ++i) registers_.erase(fmt::format("x{}", i));
    return Flow::Continue;
  }

  std::expected<Flow, std::string> add_sub(const cs_insn& insn, bool add) {
    const cs_arm64& arm = insn.detail->arm64;
    if (arm.op_count < 3) return std::unexpected(operand_error(insn.address));
    TraceValue left = operand_value(elf_, registers_, arm.operands[1]);
    TraceValue right = operand_value(elf_, registers_, arm.operands[2]);
    // Every shift counts as a left shift; extends are ignored.
    unsigned amount = arm.operands[2].shift.value;
    // Example: add x1, x1, #1, lsl #12 with x1 known as 0x2000 gives 0x3000. If either side is
    // unknown, the result is unknown.
    if (amount != 0 && right.is_known()) right = TraceValue::known(shift_left(right.value(), amount));
    TraceValue result = TraceValue::unknown();
    if (left.is_known() && right.is_known())
      result = TraceValue::known(add ? wrapping_add(left.value(), right.value())
                                     : wrapping_sub(left.value(), right.value()));
    write_register(elf_, registers_, arm.operands[0], result);
    return Flow::Continue;
  }

  // The whole source value is recorded at the exact address, whatever the
  // store's width; write-back is ignored.
  std::expected<Flow, std::string> store(const cs_insn& insn) {
    const cs_arm64& arm = insn.detail->arm64;
    if (arm.op_count < 2) return std::unexpected(operand_error(insn.address));
    const cs_arm64_op& target = arm.operands[1];
    if (target.type != ARM64_OP_MEM) return Flow::Continue;
    auto base = register_value(registers_, register_name(elf_, target.mem.base));
    // An unknown base records nothing. Example: str x2, [sp, #0x8] stores x2's value at sp's
    // constant + 8.
    if (base && base->is_known())
      memory_.insert_or_assign(wrapping_add(base->value(), target.mem.disp),
                               operand_value(elf_, registers_, arm.operands[0]));
    return Flow::Continue;
  }

  // Only loads of 64-bit floating-point constants are followed.
  std::expected<Flow, std::string> load(const cs_insn& insn) {
    const cs_arm64& arm = insn.detail->arm64;
    if (arm.op_count == 0) return std::unexpected(operand_error(insn.address));
    const cs_arm64_op& dest = arm.operands[0];
    // A load into anything but a d register only forgets the registers it writes.
    if (dest.type != ARM64_OP_REG || !register_name(elf_, dest.reg).starts_with("d")) {
      forget_written(insn);
      return Flow::Continue;
    }
    if (arm.op_count == 1) return std::unexpected(operand_error(insn.address));
    const cs_arm64_op& source = arm.operands[1];
    std::optional<TraceValue> base;
    if (source.type == ARM64_OP_MEM) base = register_value(registers_, register_name(elf_, source.mem.base));
    if (!base || !base->is_known()) {
      write_register(elf_, registers_, dest, TraceValue::unknown());
      return Flow::Continue;
    }
    auto address = as_u64(wrapping_add(base->value(), source.mem.disp));
    if (!address) return std::unexpected(std::string("Invalid constant load address."));
    auto bytes = read_virtual(elf_, *address, 8);
    if (!bytes) return std::unexpected(bytes.error());
    uint64_t v = 0;
    // The eight bytes are read little-endian and become the register's raw bits, the double's
    // pattern.
    for (int i = 0; i < 8; ++i) v |= uint64_t{(*bytes)[i]} << (8 * i);
    write_register(elf_, registers_, dest, TraceValue::known(v));
    return Flow::Continue;
  }

  void forget_written(const cs_insn& insn) {
    cs_regs read, written;
    uint8_t read_count = 0, written_count = 0;
    const uint16_t* regs = written;
    // If cs_regs_access fails, the decoder's own list of written registers is used instead.
    if (cs_regs_access(elf_.disassembler.handle(), &insn, read, &read_count, written, &written_count) != CS_ERR_OK) {
      regs = insn.detail->regs_write;
      written_count = insn.detail->regs_write_count;
    }
    // register_name folds w into x, so writing w5 forgets x5.
    for (uint8_t i = 0; i < written_count; ++i) registers_.erase(register_name(elf_, regs[i]));
  }

  const GameElf& elf_;
  uint64_t start_, end_;
  RegisterMap registers_;
  MemoryMap memory_;
  std::vector<CallRecord> calls_;
};

}  // namespace

std::optional<Int128> CallRecord::known_register(std::string_view name) const {
  auto v = register_value(registers, name);
  // An absent register and an unknown one both give nothing.
  if (!v || !v->is_known()) return std::nullopt;
  return v->value();
}

std::optional<Int128> CallRecord::known_memory(Int128 address) const {
  auto it = memory.find(address);
  if (it == memory.end() || !it->second.is_known()) return std::nullopt;
  return it->second.value();
}

std::optional<uint64_t> as_u64(Int128 value) {
  // Values outside 0..UINT64_MAX, such as a negative sub result, give nothing.
  if (value < 0 || value > static_cast<Int128>(UINT64_MAX)) return std::nullopt;
  return static_cast<uint64_t>(value);
}

std::string register_name(const GameElf& elf, unsigned reg) {
  const char* name = cs_reg_name(elf.disassembler.handle(), reg);
  if (!name) return {};
  std::string text(name);
  // w and x names share one key: "w3" becomes "x3" and "wzr" becomes "xzr".
  if (text.starts_with("w")) text[0] = 'x';
  return text;
}

std::optional<TraceValue> register_value(const RegisterMap& registers, std::string_view name) {
  auto it = registers.find(name);
  if (it == registers.end()) return std::nullopt;
  return it->second;
}

std::optional<TraceValue> take_register(RegisterMap& registers, std::string_view name) {
  auto it = registers.find(name);
  if (it == registers.end()) return std::nullopt;
  TraceValue v = it->second;
  registers.erase(it);
  return v;
}

TraceValue operand_value(const GameElf& elf, const RegisterMap& registers, const cs_arm64_op& operand) {
  if (operand.type == ARM64_OP_IMM) return TraceValue::known(operand.imm);
  if (operand.type != ARM64_OP_REG) return TraceValue::unknown();
  std::string name = register_name(elf, operand.reg);
  // xzr, and wzr through the folding, reads as known zero. Memory and other operand types are
  // unknown.
  if (name == "xzr") return TraceValue::known(0);
  return register_value(registers, name).value_or(TraceValue::unknown());
}

void write_register(const GameElf& elf, RegisterMap& registers, const cs_arm64_op& destination, TraceValue value) {
  if (destination.type != ARM64_OP_REG) return;
  const char* own = cs_reg_name(elf.disassembler.handle(), destination.reg);
  // A write through a w register keeps only the low 32 bits, as AArch64 zero-extends it:
  // 0x100000005 written through w0 becomes 0x5 under x0.
  if (own && own[0] == 'w' && value.is_known()) value = TraceValue::known(value.value() & 0xffffffff);
  registers.insert_or_assign(register_name(elf, destination.reg), value);
}

std::expected<std::vector<CallRecord>, std::string> scan_initializer(const GameElf& elf,
                                                                     std::span<const uint8_t> bytes,
                                                                     uint64_t start) {
  Scan scan(elf, start, bytes.size());
  InstructionStream stream(elf, bytes, start);
  for (;;) {
    auto next = stream.next();
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    auto flow = scan.step(**next);
    if (!flow) return std::unexpected(flow.error());
    if (*flow == Flow::End) break;
  }
  return scan.take_calls();
}

std::expected<std::vector<CallRecord>, std::string> trace_initializer(const GameElf& elf, std::string_view name) {
  auto symbol = elf.symbols.find(name);
  // Fails when the name is not in .dynsym. The code read is the symbol's value plus size bytes,
  // which must lie in one load segment's file-backed part.
  if (symbol == elf.symbols.end()) return std::unexpected(fmt::format("Missing initializer {}.", name));
  auto code = read_virtual(elf, symbol->second.value, symbol->second.size);
  if (!code) return std::unexpected(code.error());
  return scan_initializer(elf, *code, symbol->second.value);
}

}  // namespace dizoda
