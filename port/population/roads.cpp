#include "population/roads.h"

bool RoadNetwork::load(const std::string&) {
  nodes.clear();
  links.clear();
  return false;
}

void RoadNetwork::pos(int index, int out[3]) const {
  const Node& n = nodes[static_cast<size_t>(index)];
  // Shifts of the signed values, as multiplications so that negative
  // coordinates stay well defined.
  out[0] = n.x * (1 << 9);
  out[1] = n.y * (1 << 9);
  out[2] = n.z * (1 << 11);
}

void RoadNetwork::debugDraw(int, int, int) const {}
