// The fuzz targets that one replay binary holds (see zoq_add_fuzz_folder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct FuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

// Defined by the file that zoq_add_fuzz_folder generates for the binary.
std::span<const FuzzTarget> fuzz_targets();
