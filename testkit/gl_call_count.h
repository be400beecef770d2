// A test double of the GL loader: while a GlCallCount lives, the loader's
// entry points that drawing passes use (state, textures, shaders, programs,
// uniforms, matrices, immediate mode, read-back) count each call before
// passing it on. An entry point that has never been called before installing
// resolves itself on its first call and is then no longer counted, so call
// the code once before counting when the number matters, not just zero.
#pragma once

namespace testkit {

class GlCallCount {
 public:
  GlCallCount();
  ~GlCallCount();
  GlCallCount(const GlCallCount&) = delete;
  GlCallCount& operator=(const GlCallCount&) = delete;

  int calls() const;
};

}  // namespace testkit
