#include "population/driving.h"

bool DrivingProps::load(const std::string& path) {
  (void)path;
  return false;
}

int DrivingProps::maxAcceleration(int model, int gear) const {
  if (!loaded || model < 0 || model >= kModels || gear < 1 || gear > kGears) return 0;
  return gears[model][gear - 1][0] * 4096;
}
