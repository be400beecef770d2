// Posing a character from one of its clips, its attachment placement and
// bounds, and drawing it skinned on the CPU with the fixed-function
// pipeline (no vertex buffers: every draw skins every vertex again).
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugins/character.h"

using Matrix = CharacterModel::Matrix;

namespace {


// Column-major 4x4 product a × b, the layout glMultMatrixf takes: element (row r, column c) sits
// at c * 4 + r. So multiply(parent, child) maps child space into parent space.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
  return out;
}

// m × (p, 1), and the 3x3 part alone for directions.
void transformPoint(const Matrix& m, const float p[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}
void transformDirection(const Matrix& m, const float d[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * d[0] + m[4 + r] * d[1] + m[8 + r] * d[2];
}

// Σ weight × (skin[bone] × position) over the weights above 0.
void skinVertex(const CharacterModel::Vertex& v, const std::vector<Matrix>& skin, float position[3],
                float normal[3]) {
  // Outputs start at zero because each bone's share is added in. The blended normal is not
  // renormalised, and draw turns on GL_NORMALIZE when it lights.
  std::fill_n(position, 3, 0.0f);
  if (normal) std::fill_n(normal, 3, 0.0f);
  for (int k = 0; k < 4; ++k) {
    // The negated test also skips NaN weights. A vertex with no positive weight ends at the
    // origin.
    if (!(v.weight[k] > 0)) continue;
    float p[3];
    transformPoint(skin[v.bone[k]], v.position, p);
    for (int a = 0; a < 3; ++a) position[a] += v.weight[k] * p[a];
    if (normal) {
      float n[3];
      transformDirection(skin[v.bone[k]], v.normal, n);
      for (int a = 0; a < 3; ++a) normal[a] += v.weight[k] * n[a];
    }
  }
}

// The pair of keys around t and the blend factor between them.
void keysAround(const std::vector<CharacterModel::Key>& keys, float t, const CharacterModel::Key*& a,
                const CharacterModel::Key*& b, float& f) {
  // Keys must be non-empty and sorted by time; upper_bound finds the first key strictly later than
  // t. With keys at 0, 1 and 2, t = 1.5 gives a = key 1, b = key 2, f = 0.5.
  const auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                      [](float time, const CharacterModel::Key& k) { return time < k.time; });
  // Before the first key, or at or after the last, both pointers name one key, so the pose holds
  // it.
  if (after == keys.begin()) {
    a = b = &keys.front();
  } else if (after == keys.end()) {
    a = b = &keys.back();
  } else {
    b = &*after;
    a = &*(after - 1);
  }
  // Equal key times, including a == b, give f = 0 instead of a division by zero.
  f = b->time > a->time ? std::clamp((t - a->time) / (b->time - a->time), 0.0f, 1.0f) : 0.0f;
}

// Sets the 3x3 part of m to the rotation of the unit quaternion q.
void setRotation(Matrix& m, const float q[4]) {
  // Only the 3x3 part is written, so the frame's translation in indices 12 to 14 survives.
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + w * z), m[2] = 2 * (x * z - w * y);
  m[4] = 2 * (x * y - w * z), m[5] = 1 - 2 * (x * x + z * z), m[6] = 2 * (y * z + w * x);
  m[8] = 2 * (x * z + w * y), m[9] = 2 * (y * z - w * x), m[10] = 1 - 2 * (x * x + y * y);
}

// Applies one track at time t to its frame's local matrix; false for a
// degenerate blend of the two rotations.
bool applyTrack(const CharacterModel::Track& track, float t, Matrix& local) {
  const CharacterModel::Key *a = nullptr, *b = nullptr;
  float f = 0;
  keysAround(track.keys, t, a, b, f);
  const float dot = a->rotation[0] * b->rotation[0] + a->rotation[1] * b->rotation[1] +
                    a->rotation[2] * b->rotation[2] + a->rotation[3] * b->rotation[3];
  // q and -q are the same rotation, so on a negative dot b's share is negated to blend the short
  // way. E.g. a = (0,0,0,1), b = (0,0,0,-1), f = 0.5 gives q = (0,0,0,1), not zero.
  const float fb = dot < 0 ? -f : f;
  float q[4], length2 = 0;
  for (int i = 0; i < 4; ++i) {
    q[i] = a->rotation[i] * (1 - f) + b->rotation[i] * fb;
    length2 += q[i] * q[i];
  }
  // A near-zero quaternion cannot be normalised, and the caller then fails the whole pose.
  if (length2 < 1e-12f) return false;
  const float length = std::sqrt(length2);
  for (float& c : q) c /= length;
  setRotation(local, q);
  // Translation blends with the unflipped f. Tracks without translation keep the rest translation
  // copied from frames_.
  if (track.hasTranslation) {
    // The root track moves the model only up and down.
    for (int i = track.nodeId == 0 ? 2 : 0; i < 3; ++i)
      local[12 + i] = a->translation[i] * (1 - f) + b->translation[i] * f;
  }
  return true;
}

bool finiteIn(const float* v, int n, float limit) {
  return std::all_of(v, v + n, [limit](float x) { return std::isfinite(x) && std::fabs(x) <= limit; });
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Reads the nine floats as three vectors at 0, 3 and 6, the columns attachmentTransform uses. Each
// must have unit length and each pair must be perpendicular, within 0.01.
bool orthonormal(const float* r) {
  const float* v[3] = {r, r + 3, r + 6};
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j)
      if (std::fabs(dot3(v[i], v[j]) - (i == j ? 1.0f : 0.0f)) > 0.01f) return false;
  return true;
}

}  // namespace

// Linear search by exact name: with duplicate names the first clip wins, and no match gives
// nullptr.
const CharacterModel::Clip* CharacterModel::findClip(std::string_view name) const {
  const auto it = std::find_if(clips_.begin(), clips_.end(), [&](const Clip& c) { return c.name == name; });
  return it == clips_.end() ? nullptr : &*it;
}

bool CharacterModel::pose(const char* clipName, float time, bool loop, std::vector<Matrix>& skin,
                          std::vector<Matrix>* framesOut) const {
  // On any failure skin and framesOut are left untouched, since they are written only at the end.
  if (!clipName || !std::isfinite(time)) return false;
  const Clip* clip = findClip(clipName);
  if (!clip) return false;
  float t = std::max(time, 0.0f);
  // Negative time counts as 0. With duration 2 and time 5, looping plays t = 1 and non-looping
  // holds t = 2. A duration of 0 or less leaves t as it is.
  if (clip->duration > 0) t = loop ? std::fmod(t, clip->duration) : std::min(t, clip->duration);
  std::vector<Matrix> local(frames_.size());
  for (size_t i = 0; i < frames_.size(); ++i) local[i] = frames_[i].local;
  for (const Track& track : clip->tracks) {
    if (track.keys.empty()) continue;
    // Only the first frame with the track's nodeId is animated; tracks for absent nodes are
    // skipped.
    const auto frame = std::find_if(frames_.begin(), frames_.end(),
                                    [&](const Frame& f) { return f.nodeId == track.nodeId; });
    if (frame == frames_.end()) continue;
    if (!applyTrack(track, t, local[frame - frames_.begin()])) return false;
  }
  std::vector<Matrix> global(frames_.size());
  // Parents must come before their children in frames_, because global[parent] is read as already
  // computed. A parent whose nodeId is -1 counts as no parent.
  for (size_t i = 0; i < frames_.size(); ++i) {
    const int parent = frames_[i].parent;
    global[i] = parent < 0 || frames_[parent].nodeId == -1 ? local[i] : multiply(global[parent], local[i]);
  }
  skin.resize(bones_.size());
  // Skin matrix = the bone frame's posed global matrix times its inverse bind, taking bind-pose
  // vertices into posed model space.
  for (size_t b = 0; b < bones_.size(); ++b) skin[b] = multiply(global[bones_[b]], inverseBinds_[b]);
  if (framesOut) *framesOut = std::move(global);
  return true;
}

bool CharacterModel::attachmentTransform(const char* clip, float time, bool loop, float scale, int32_t nodeId,
                                         const float* rotation, const float* position, Matrix& out) const {
  // Scale must lie in (0, kMaxScale]; the !(scale > 0) form also rejects NaN.
  if (!rotation || !position || !std::isfinite(scale) || !(scale > 0) || scale > kMaxScale) return false;
  if (!finiteIn(rotation, 9, 2) || !finiteIn(position, 3, kMaxCoordinate)) return false;
  // nodeId -1 anchors at (0, 0, lowestZ_); any other id anchors at that frame's posed global
  // origin, and an unknown id fails.
  int frame = -1;
  if (nodeId != -1) {
    const auto it = std::find_if(frames_.begin(), frames_.end(), [&](const Frame& f) { return f.nodeId == nodeId; });
    if (it == frames_.end()) return false;
    frame = int(it - frames_.begin());
  }
  std::vector<Matrix> skin, global;
  if (!pose(clip, time, loop, skin, &global)) return false;
  const float p[3] = {frame < 0 ? 0 : global[frame][12], frame < 0 ? 0 : global[frame][13],
                      frame < 0 ? lowestZ_ : global[frame][14]};
  if (!orthonormal(rotation)) return false;
  out = Matrix{};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) out[c * 4 + r] = scale * rotation[c * 3 + r];
  // out = [scale × R | position − scale × R × p], so the anchor p lands on position. With R
  // identity, scale 2, p = (0,0,1) and position (10,0,0), the translation is (10,0,-2).
  for (int r = 0; r < 3; ++r)
    out[12 + r] = position[r] - scale * (p[0] * rotation[r] + p[1] * rotation[3 + r] + p[2] * rotation[6 + r]);
  out[15] = 1;
  return true;
}

void skinnedBounds(const std::vector<CharacterModel::Mesh>& meshes, const std::vector<Matrix>& skin, float min[3],
                   float max[3]) {
  // With no vertices the box stays at +infinity/-infinity, which bounds rejects.
  for (int a = 0; a < 3; ++a) {
    min[a] = std::numeric_limits<float>::infinity();
    max[a] = -std::numeric_limits<float>::infinity();
  }
  for (const CharacterModel::Mesh& mesh : meshes)
    for (const CharacterModel::Vertex& v : mesh.vertices) {
      float p[3];
      skinVertex(v, skin, p, nullptr);
      for (int a = 0; a < 3; ++a) {
        min[a] = std::min(min[a], p[a]);
        max[a] = std::max(max[a], p[a]);
      }
    }
}

bool CharacterModel::bounds(const char* clip, float time, float min[3], float max[3], float* duration) const {
  std::vector<Matrix> skin;
  // Always posed without looping, so a time past the end gives the last frame.
  if (!pose(clip, time, false, skin)) return false;
  float lo[3], hi[3];
  skinnedBounds(meshes_, skin, lo, hi);
  if (!std::isfinite(lo[2]) || !std::isfinite(hi[2])) return false;
  std::copy_n(lo, 3, min);
  std::copy_n(hi, 3, max);
  // findClip cannot be null here: pose already failed on an unknown clip.
  if (duration) *duration = findClip(clip)->duration;
  return true;
}

bool CharacterModel::draw(const float position[3], float heading, float scale, const char* clip, float time,
                          bool loop, bool groundOnPose, const Matrix* placement) const {
  std::vector<Matrix> skin;
  if (!pose(clip, time, loop, skin)) return false;
  // A failed pose returns before any GL state changes; glPopAttrib undoes the settings below.
  glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT |
               GL_CURRENT_BIT);
  // Matrix mode is outside the pushed bits, so it is saved and restored by hand.
  GLint matrixMode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);

  glEnable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  // Lighting only when the caller enabled light 0; colour material lets the white glColor feed
  // ambient and diffuse.
  if (glIsEnabled(GL_LIGHT0)) {
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  } else {
    glDisable(GL_LIGHTING);
  }
  glColor4f(1, 1, 1, 1);
  glDisable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (placement) {
    glMultMatrixf(placement->data());
  } else {
    // The model is shifted down by ground, then scaled, turned heading degrees about z, and moved
    // to position. With ground 0.3 a vertex at z 0.3 lands on position's z.
    float ground = lowestZ_;
    if (groundOnPose) {
      float lo[3], hi[3];
      skinnedBounds(meshes_, skin, lo, hi);
      ground = lo[2];
    }
    glTranslatef(position[0], position[1], position[2]);
    glRotatef(heading, 0, 0, 1);
    glScalef(scale, scale, scale);
    glTranslatef(0, 0, -ground);
  }
  for (const Mesh& mesh : meshes_) {
    // Each mesh binds its material's texture and sends its vertices as a triangle list, three per
    // triangle, skinning each vertex again.
    glBindTexture(GL_TEXTURE_2D, materials_[mesh.material].glTexture);
    glBegin(GL_TRIANGLES);
    for (const Vertex& v : mesh.vertices) {
      float p[3], n[3];
      skinVertex(v, skin, p, n);
      glNormal3fv(n);
      glTexCoord2fv(v.uv);
      glVertex3fv(p);
    }
    glEnd();
  }
  glPopMatrix();
  glMatrixMode(GLenum(matrixMode));
  glPopAttrib();
  return true;
}
