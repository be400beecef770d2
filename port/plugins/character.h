// Skinned 3D characters that plug-ins load and have the game draw in place
// of the sprite peds: the model file with its skeleton, meshes, materials
// and skin, the animation bank, the ETC1 textures, and posing, bounds and
// drawing skinned on the CPU with the fixed-function pipeline.
//
// The second half of this header is the plug-ins' table of loaded models
// (at most 128, ids never reused in a run) with the checks of the character
// slots, so that each slot of the host table is one call.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zoq_host_api.h"

class CharacterModel {
 public:
  // 4x4, column-major, translation in elements 12..14 (as OpenGL takes it).
  using Matrix = std::array<float, 16>;

  struct Frame {
    Matrix local{};
    int parent = -1;
    int32_t nodeId = -1;  // -1: the frame has no bone data
  };
  struct Vertex {
    float position[3] = {};
    float normal[3] = {};
    float uv[2] = {};
    float weight[4] = {};  // normalised to sum 1
    uint8_t bone[4] = {};  // 0..63
  };
  struct Mesh {
    int material = 0;
    std::vector<Vertex> vertices;  // triangle list
  };
  struct Material {
    std::string texture;  // lower case, [a-z0-9_-]+
    uint32_t glTexture = 0;
  };
  struct Key {
    float time = 0;
    float rotation[4] = {};  // x, y, z, w
    float translation[3] = {};
  };
  struct Track {
    int32_t nodeId = 0;
    bool hasTranslation = false;
    std::vector<Key> keys;
  };
  struct Clip {
    std::string name;
    float duration = 0;  // the largest key time
    std::vector<Track> tracks;
  };

  static constexpr uint64_t kMaxModelBytes = 0x800000;
  static constexpr uint64_t kMaxBankBytes = 0x2000000;
  static constexpr uint64_t kMaxFileBytes = 32u << 20;  // larger files read as empty
  static constexpr size_t kMaxFrames = 128;
  static constexpr size_t kMaxBones = 128;
  static constexpr size_t kMaxMaterials = 128;
  static constexpr size_t kMaxClips = 1024;
  static constexpr size_t kMaxMeshVertices = 65536;
  static constexpr float kNoLowestZ = 1e9f;
  static constexpr float kMaxScale = 8;             // drawing scale, above 0
  static constexpr float kMaxCoordinate = 32768;    // positions within ±this

  CharacterModel() = default;
  // GL textures belong to one model; release() deletes them.
  CharacterModel(const CharacterModel&) = delete;
  CharacterModel& operator=(const CharacterModel&) = delete;
  CharacterModel(CharacterModel&&) = default;
  CharacterModel& operator=(CharacterModel&&) = default;

  // Parses a model file and its animation bank (empty: no clips). False with
  // the failure's text in *error; the model then keeps its previous content.
  bool parse(std::span<const uint8_t> model, std::span<const uint8_t> bank, std::string* error = nullptr);
  // Reads both files (missing, unreadable or above 32 MiB: empty), parses
  // them and makes a GL texture for every material from textureDir.
  bool load(const std::string& modelPath, const std::string& bankPath, const std::string& textureDir,
            std::string* error = nullptr);
  // Deletes the materials' GL textures (names become 0).
  void release();

  // The first clip with exactly this name, or null.
  const Clip* findClip(std::string_view name) const;

  // One skin matrix per bone and, when asked, the global matrix of every
  // frame. False for a null or unknown clip, a non-finite time or a
  // degenerate rotation.
  bool pose(const char* clip, float time, bool loop, std::vector<Matrix>& skin,
            std::vector<Matrix>* frames = nullptr) const;
  // The placement that puts the posed attachment point (the frame with node
  // id nodeId, or the lowest rest point for -1) on `position`, turned by the
  // orthonormal basis `rotation` (three 3-float vectors) and scaled.
  bool attachmentTransform(const char* clip, float time, bool loop, float scale, int32_t nodeId,
                           const float* rotation, const float* position, Matrix& out) const;
  // The box of the posed, skinned vertices (no looping); false when it is
  // not finite (no vertices) or the pose fails.
  bool bounds(const char* clip, float time, float min[3], float max[3], float* duration = nullptr) const;
  // Draws the posed model standing on `position` (or with `placement`);
  // false, with nothing touched, when the pose fails.
  bool draw(const float position[3], float heading, float scale, const char* clip, float time, bool loop,
            bool groundOnPose, const Matrix* placement = nullptr) const;

  const std::vector<Frame>& frames() const { return frames_; }
  const std::vector<int>& bones() const { return bones_; }  // frame index of each bone
  const std::vector<Matrix>& inverseBinds() const { return inverseBinds_; }
  const std::vector<Mesh>& meshes() const { return meshes_; }
  const std::vector<Material>& materials() const { return materials_; }
  const std::vector<Clip>& clips() const { return clips_; }
  float lowestZ() const { return lowestZ_; }

 private:
  friend struct CharacterParser;
  bool loadTextures(const std::string& textureDir, std::string* error);

  std::vector<Frame> frames_;
  std::vector<int> bones_;
  std::vector<Matrix> inverseBinds_;
  std::vector<Mesh> meshes_;
  std::vector<Material> materials_;
  std::vector<Clip> clips_;
  float lowestZ_ = kNoLowestZ;
};

// The box of all vertices skinned with the given matrices (min +infinity and
// max -infinity when there are none).
void skinnedBounds(const std::vector<CharacterModel::Mesh>& meshes, const std::vector<CharacterModel::Matrix>& skin,
                   float min[3], float max[3]);

// A texture file of the texture folder: a 52-byte container header and the
// ETC1 blocks of one level, decoded to width x height RGBA8 (alpha 255).
// False for any fault of the file; nothing is reported beyond that.
bool Character_DecodePvr(std::span<const uint8_t> file, int& width, int& height, std::vector<uint8_t>& rgba);
// One 8-byte ETC1 block into its 4x4 pixels (RGBA, rows top to bottom).
// False for a differential block whose second colour leaves 0..31.
bool Character_DecodeEtc1(const uint8_t block[8], uint8_t rgba[64]);

// ---- The plug-ins' models --------------------------------------------------

inline constexpr size_t kMaxCharacterModels = 128;

// Loads a model under the next id: 0 when an argument is null, 128 models
// are loaded or the ids have run out (no file is read then, *error stays
// empty), or when the model fails to load (*error holds the text that the
// host logs after "character: ").
uint32_t Character_Load(const char* modelPath, const char* bankPath, const char* textureDir, std::string* error);
// Releases and destroys a loaded model; other ids do nothing.
void Character_Free(uint32_t id);
// Releases and destroys every model (plug-in shutdown); ids keep counting.
void Character_FreeAll();
const CharacterModel* Character_Find(uint32_t id);
size_t Character_Count();

// The drawing slots with their argument checks; 0 when refused or when the
// model does not draw. `pose` needs 56 bytes (108 and flag 0x20 attached).
int Character_Draw(uint32_t id, const ZoqCharacterPose* pose, float scale, const char* anim, float phase, int loop);
int Character_DrawAtTime(uint32_t id, const ZoqCharacterPose* pose, float scale, const char* anim, float seconds,
                         int loop, int grounded);
int Character_DrawAttached(uint32_t id, const ZoqCharacterPose* pose, float scale, const char* anim, float phase,
                           int loop, int32_t point);
// Fills the 32-byte bounds record at `out` (u32 size >= 32 on input; then
// size 32, min[3], max[3], duration); 1 on success, else 0 with out untouched.
int Character_Bounds(uint32_t id, const char* anim, float time, void* out);
