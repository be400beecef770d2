// Preloaded into programs that run under valgrind. The SIMD library under
// the movie decoder's JPEG XL codec (libhwy) measures its timer's resolution
// with RDTSCP while it loads, unconditionally: no CPU dispatch and no
// setting guards it. Valgrind decodes RDTSCP only when the host's CPUID
// lists it, which virtual machines often hide, so every program that links
// the movie decoder dies with SIGILL before main. This definition takes the
// place of that one function; nothing we run reads its result.
#include <cstdint>

namespace hwy::platform {

uint64_t TimerResolution() { return 1; }

}  // namespace hwy::platform
