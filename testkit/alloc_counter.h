// Counts heap allocations in a test binary, for tests that show a hot path
// allocates nothing once warmed up. Linking this (calling allocation_count)
// replaces the binary's global operator new; a binary must not define its own.
#pragma once

#include <cstddef>

namespace testkit {

// Every operator new and new[] since the process started.
size_t allocation_count();

}  // namespace testkit
