// Arbitrary bytes as a character model file (no animation bank): the parse
// must refuse it with one of its texts or give a model whose meshes,
// materials and bones agree, and whose bounds query stays safe.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "plugins/character.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CharacterModel model;
  std::string error;
  if (!model.parse(std::span(data, size), {}, &error)) {
    check(!error.empty() && model.meshes().empty() && model.frames().empty());
    return 0;
  }
  check(!model.meshes().empty() && model.inverseBinds().size() == model.bones().size());
  check(model.frames().size() <= CharacterModel::kMaxFrames && model.materials().size() <= 128);
  for (int bone : model.bones()) check(bone >= 0 && size_t(bone) < model.frames().size());
  for (const CharacterModel::Mesh& mesh : model.meshes()) {
    check(mesh.material >= 0 && size_t(mesh.material) < model.materials().size());
    check(mesh.vertices.size() % 3 == 0 && mesh.vertices.size() <= CharacterModel::kMaxMeshVertices);
    for (const CharacterModel::Vertex& v : mesh.vertices)
      for (int k = 0; k < 4; ++k) check(!(v.weight[k] > 0) || v.bone[k] < model.bones().size());
  }
  // Without clips nothing poses.
  float lo[3], hi[3];
  check(!model.bounds("", 0, lo, hi));
  return 0;
}
