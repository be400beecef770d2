// Feeds arbitrary bytes to the manifest reader: both forms must fail with
// one of their texts or give values, never read outside the input and never
// allocate past the string budget.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "apk/manifest.h"

namespace {

bool known_text(const std::string& error) {
  using namespace dizoda::manifest_text;
  for (std::string_view text : {kMalformed, kBadHeader, kNoManifest, kBadChunk, kBadStringPool, kTruncatedString,
                                kBadAttributes, kTruncatedAttribute}) {
    if (error == text) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const auto chosen = dizoda::parse_manifest(bytes);
  if (!chosen && !known_text(chosen.error())) __builtin_trap();
  // The binary reader on every input, also those that look like text.
  const auto binary = dizoda::parse_binary_manifest(bytes);
  if (!binary && !known_text(binary.error())) __builtin_trap();
  return 0;
}
