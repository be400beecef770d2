// Any bytes given as the game library: loading must fail cleanly or give a
// library whose reads and traces stay inside the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "arm64/game_elf.h"
#include "arm64/tracer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto elf = dizoda::load_game_elf(std::span<const uint8_t>(data, size));
  if (!elf) return 0;
  // Each read walks the segments, so probing a bounded number of them keeps
  // files with tens of thousands of program headers fast.
  for (size_t i = 0; i < elf->segments.size() && i < 16; ++i) {
    const dizoda::ElfSegment& segment = elf->segments[i];
    (void)dizoda::read_virtual(*elf, segment.p_vaddr, segment.p_filesz);
    (void)dizoda::read_virtual(*elf, segment.p_vaddr + segment.p_filesz, 8);
  }
  // Trace sized symbols as initialisers; a bounded number keeps runs fast.
  int traced = 0;
  for (const auto& [name, symbol] : elf->symbols) {
    if (symbol.size == 0) continue;
    if (++traced > 32) break;
    (void)dizoda::trace_initializer(*elf, name);
  }
  return 0;
}
