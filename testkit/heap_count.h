// Counting heap allocations: a binary that uses this header gets a global
// operator new that counts every call, so a test can show that a loop
// allocates nothing once it has warmed up.
#pragma once

#include <cstddef>

namespace testkit {

// Calls of operator new (all forms but the aligned ones) since the process
// started, over all threads.
size_t heap_allocations();

// The allocations made since construction.
class HeapCount {
 public:
  HeapCount() : start_(heap_allocations()) {}
  size_t count() const { return heap_allocations() - start_; }

 private:
  size_t start_;
};

}  // namespace testkit
