// The scratch state of one character parse: the model file's parts and the
// bank's clips, filled by the readers of character_model.cpp and
// character_bank.cpp and moved into the model only when all of it is valid.
#pragma once

#include <vector>

#include "plugins/character.h"
#include "plugins/character_reader.h"

namespace character {

// The vertex layout bits of the mobile geometry.
struct Layout {
  bool normals = false;
  bool colours = false;
};

struct GeometryHeader {
  float scale[3] = {}, offset[3] = {};
  Layout layout;
};

// One entry of the strip table.
struct StripInfo {
  float uScale = 0, vScale = 0;
  uint32_t packet = 0;
  int16_t material = 0;
};

}  // namespace character

struct CharacterParser {
  std::vector<CharacterModel::Frame> frames;
  std::vector<int> bones;  // node ids until resolved, then frame indices
  bool haveHierarchy = false;
  std::vector<CharacterModel::Matrix> inverseBinds;
  std::vector<CharacterModel::Mesh> meshes;
  std::vector<CharacterModel::Material> materials;
  std::vector<CharacterModel::Clip> clips;
  float lowestZ = CharacterModel::kNoLowestZ;

  // Model file (throws character::Error).
  void clump(const character::View& file);
  void complete();
  // Animation bank (throws character::Error).
  void bank(const character::View& file);

 private:
  void frameList(const character::View& list);
  bool boneData(const character::View& ext, CharacterModel::Frame& frame);
  void resolveBones();
  void atomic(const character::View& a);
  void mobileGeometry(const character::View& g);
  void packet(const character::View& block, uint64_t at, const character::GeometryHeader& header,
              const character::StripInfo& strip);
  uint64_t materialList(const character::View& g, uint64_t at);
  void skin(const character::View& g, uint64_t at);
  void anpk(const character::View& pack);
  CharacterModel::Track track(const character::View& cpan, float& duration);
};
