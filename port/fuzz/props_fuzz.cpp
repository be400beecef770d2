// Arbitrary bytes as game.pak through the prop library: whatever the tables
// hold, the types read have known shape kinds, every light names a type that
// exists, placed meshes only index their own points, and the queries answer
// for every type.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/pak.h"
#include "fuzz/scratch_file.h"
#include "world/props.h"
#include "world/worldmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& file = fuzzscratch::path("props_fuzz");
  fuzzscratch::write(file, data, size);
  Pak pak;
  if (!pak.open(file)) return 0;
  PropLibrary lib;
  lib.load(pak);

  for (const PropLightDef& light : lib.lightDefs)
    if (light.propType >= lib.types.size()) std::abort();

  const size_t types = lib.types.size() < 64 ? lib.types.size() : 64;
  for (size_t t = 0; t < types; ++t) {
    for (const PropShape& shape : lib.types[t].shapes)
      if (shape.kind < 1 || shape.kind > 6) std::abort();
    const int type = int(t);
    PropLibrary::Physics physics;
    lib.physics(type, physics);
    float radius = 0, height = 0;
    lib.footprint(type, &radius, &height);
    (void)lib.radius(type);
    (void)lib.smashedModel(type);

    const Collision::Prop prop{.type = uint16_t(t), .kind = 0, .yaw = int16_t(t * 7919), .state = 0,
                               .x = int32_t(t) << 16, .y = -int32_t(t) << 12, .z = 4096};
    std::vector<Collision::Box> boxes;
    std::vector<Collision::Cyl> cyls;
    std::vector<Collision::Mesh> meshes;
    lib.shapes(prop, boxes, cyls, meshes);
    for (const Collision::Mesh& mesh : meshes) {
      if (mesh.tris.empty()) std::abort();
      for (const Collision::Tri& tri : mesh.tris)
        for (uint8_t index : tri.index)
          if (index >= mesh.points.size()) std::abort();
    }
    std::vector<WorldLight> lights;
    lib.lights(prop, lights);
    for (const WorldLight& light : lights)
      if (light.intensity > 4096) std::abort();
  }
  return 0;
}
