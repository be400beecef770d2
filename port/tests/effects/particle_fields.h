// The fields of a particle that the emitter tables check, row by row.
#pragma once

#include <gtest/gtest.h>

#include "effects/particles.h"

namespace effectstest {

const int kZero[3] = {0, 0, 0};

struct Fields {
  int x, y, z, vx, vy, vz, size, growth, life, alpha;
};

inline void expectFields(const Particle& p, const Fields& f) {
  EXPECT_EQ(p.x, f.x);
  EXPECT_EQ(p.y, f.y);
  EXPECT_EQ(p.z, f.z);
  EXPECT_EQ(p.vx, f.vx);
  EXPECT_EQ(p.vy, f.vy);
  EXPECT_EQ(p.vz, f.vz);
  EXPECT_EQ(p.size, f.size);
  EXPECT_EQ(p.growth, f.growth);
  EXPECT_EQ(p.life, f.life);
  EXPECT_EQ(p.alpha, f.alpha);
}

}  // namespace effectstest
