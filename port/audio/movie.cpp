#include "audio/movie.h"

struct Movie::Impl {};

Movie::Movie() = default;

Movie::~Movie() { close(); }

bool Movie::open(const std::string&) {
  close();
  return false;
}

bool Movie::update(double) { return false; }

void Movie::close() {
  impl.reset();
  pixels.clear();
  width = 0;
  height = 0;
  frameCount = 0;
}
