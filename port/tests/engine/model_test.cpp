#include "engine/model.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

#include "testkit/mg_writer.h"

using testkit::MgNode;
using testkit::MgStrip;
using testkit::MgWriter;
using Bytes = std::vector<uint8_t>;
using Matrix = std::array<float, 12>;

namespace {

constexpr int16_t kOne = 4096;
constexpr std::array<int16_t, 9> kIdentity = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
constexpr std::array<int16_t, 9> kHalf = {2048, 0, 0, 0, 2048, 0, 0, 0, 2048};
constexpr std::array<int16_t, 9> kTurnZ = {0, -kOne, 0, kOne, 0, 0, 0, 0, kOne};  // 90 degrees about z
constexpr std::array<int16_t, 9> kTurnX = {kOne, 0, 0, 0, 0, -kOne, 0, kOne, 0};  // 90 degrees about x

Matrix matrix(const NodeMatrix& n) {
  Matrix m;
  std::copy(std::begin(n.m), std::end(n.m), m.begin());
  return m;
}

// Local matrix of a node record in model units.
Matrix local(const MgNode& n) {
  Matrix m;
  for (int i = 0; i < 9; ++i) m[i] = n.rotation[i] / 4096.0f;
  for (int i = 0; i < 3; ++i) m[9 + i] = n.translation[i] / 4096.0f;
  return m;
}

// A chain root <- 1 <- 2 <- 3 <- 8 and nodes whose parent byte names no
// earlier node; five vertices in two strips; two animation blocks.
MgWriter chain_model() {
  MgWriter w;
  w.bounds = {-3 * kOne, -2048, 0, 3 * kOne, 6144, 1 << 20};
  w.vertexScale = 0.01f;
  w.vertices = {{{-1, 2, -3}, {32767, 0, -32767}, {2048, -4096}},
                {{100, 200, 300}, {0, 32767, 0}, {0, 0}},
                {{-32768, 32767, 0}, {1, 2, 3}, {4, 5}},
                {{7, 8, 9}, {-1, -2, -3}, {-4, -5}},
                {{0, 0, 0}, {0, 0, 0}, {0, 0}}};
  w.nodes = {
      {kTurnZ, 1, {kOne, 2 * kOne, 3 * kOne}},  // 1: under the root
      {kHalf, 2, {4 * kOne, 0, -2 * kOne}},     // 2: under 1
      {kTurnX, 3, {1024, 2048, kOne}},          // 3: under 2
      {kHalf, 5, {kOne, 0, 0}},                 // 4: names itself
      {kTurnZ, 9, {0, kOne, 0}},                // 5: names node 8, a later one
      {kHalf, -128, {0, 0, kOne}},              // 6: byte 0x80
      {kTurnX, 0, {5, 6, 7}},                   // 7: none
      {kIdentity, 4, {0, 0, 2 * kOne}},         // 8: under 3
  };
  w.strips = {{.texture = 17, .vertexCount = 3, .flags = 8, .node = 8, .alpha = 0x80, .reserved = 0x5A,
               .visibility = 0xF00F},
              {.texture = 18, .vertexCount = 2}};
  w.animations = {Bytes(192, 0x11), Bytes{1, 2, 3}};
  return w;
}

}  // namespace

TEST(Model, ParsesAndComposesNodeMatrices) {
  const MgWriter w = chain_model();
  const Bytes bytes = w.bytes();
  Model m;
  ASSERT_TRUE(m.parse(bytes));

  const float bounds[6] = {-3, -0.5f, 0, 3, 1.5f, 256};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.bounds[i], bounds[i]) << i;
  EXPECT_EQ(std::bit_cast<uint32_t>(m.vertexScale), std::bit_cast<uint32_t>(0.01f));

  ASSERT_EQ(m.vertices.size(), w.vertices.size());
  for (size_t i = 0; i < w.vertices.size(); ++i) {
    const ModelVertex& v = m.vertices[i];
    EXPECT_TRUE(std::equal(w.vertices[i].position.begin(), w.vertices[i].position.end(), v.position)) << i;
    EXPECT_TRUE(std::equal(w.vertices[i].normal.begin(), w.vertices[i].normal.end(), v.normal)) << i;
    EXPECT_TRUE(std::equal(w.vertices[i].texCoord.begin(), w.vertices[i].texCoord.end(), v.texCoord)) << i;
  }

  ASSERT_EQ(m.strips.size(), 2u);
  const ModelStrip& s = m.strips[0];
  EXPECT_EQ(s.texture, 17);
  EXPECT_EQ(s.vertexCount, 3);
  EXPECT_EQ(s.flags, 8);
  EXPECT_EQ(s.node, 8);
  EXPECT_EQ(s.alpha, 0x80);
  EXPECT_EQ(s.reserved, 0x5A);
  EXPECT_EQ(s.visibility, 0xF00Fu);
  EXPECT_EQ(s.firstVertex, 0u);
  EXPECT_EQ(m.strips[1].texture, 18);
  EXPECT_EQ(m.strips[1].firstVertex, 3u);

  // Local matrices: the root is the identity, the rest as stored.
  ASSERT_EQ(m.nodes.size(), 9u);
  EXPECT_EQ(matrix(m.nodes[0]), (Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(m.nodes[0].parent, 0);
  for (size_t k = 1; k < 9; ++k) {
    EXPECT_EQ(matrix(m.nodes[k]), local(w.nodes[k - 1])) << k;
    EXPECT_EQ(m.nodes[k].parent, w.nodes[k - 1].parent) << k;
  }

  // Composed by hand: 2 = turnZ * half, moved by turnZ * (4, 0, -2) + (1, 2, 3);
  // 3 = that * turnX, moved by it * (0.25, 0.5, 1) + (1, 6, 1); 8 below 3.
  const Matrix w3 = {0, 0, 0.5f, 0.5f, 0, 0, 0, 0.5f, 0, 0.75f, 6.125f, 1.5f};
  const Matrix expected[9] = {
      matrix(m.nodes[0]),
      local(w.nodes[0]),  // under the root: unchanged
      {0, -0.5f, 0, 0.5f, 0, 0, 0, 0, 0.5f, 1, 6, 1},
      w3,
      local(w.nodes[3]),  // the parent bytes of 4 to 7 name no earlier node
      local(w.nodes[4]),
      local(w.nodes[5]),
      local(w.nodes[6]),
      {0, 0, 0.5f, 0.5f, 0, 0, 0, 0.5f, 0, 1.75f, 6.125f, 1.5f},
  };
  ASSERT_EQ(m.worldNodes.size(), 9u);
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(matrix(m.worldNodes[k]), expected[k]) << k;
    EXPECT_EQ(m.worldNodes[k].parent, m.nodes[k].parent) << k;
  }
  EXPECT_EQ(m.worldNodes[6].parent, -128);

  // The animation blocks are left in the bytes for the world map.
  const std::span<const uint8_t> anims = Model_AnimationBlocks(bytes);
  ASSERT_EQ(anims.size(), 384u);
  EXPECT_EQ(anims[0], 0x11);
  EXPECT_EQ(anims[191], 0x11);
  EXPECT_EQ(anims[192], 1);
  EXPECT_EQ(anims[195], 0);
  EXPECT_EQ(anims.data() + anims.size(), bytes.data() + bytes.size());
}

// Every cut of a model short of its last animation byte is refused; page
// padding after it is not.
TEST(Model, RefusesEveryTruncation) {
  const Bytes full = chain_model().bytes();
  Model m;
  for (size_t n = 0; n < full.size(); ++n) {
    EXPECT_FALSE(m.parse(std::span(full).first(n))) << n;
    EXPECT_TRUE(Model_AnimationBlocks(std::span(full).first(n)).empty()) << n;
  }
  EXPECT_TRUE(m.parse(full));
  Bytes padded = full;
  padded.resize(4096, 0xEE);
  EXPECT_TRUE(m.parse(padded));
  EXPECT_EQ(Model_AnimationBlocks(padded).size(), 384u);
}

TEST(Model, ChecksStripsAndHeader) {
  auto model = [](uint16_t vertices, size_t nodes, std::vector<MgStrip> strips) {
    MgWriter w;
    w.vertices.resize(vertices);
    w.nodes.resize(nodes);
    w.strips = std::move(strips);
    return w.bytes();
  };
  Bytes no_nodes = model(3, 0, {{.vertexCount = 3}});
  no_nodes[4] = 0;
  Bytes bad_magic = model(3, 0, {{.vertexCount = 3}});
  bad_magic[1] = 'g';
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
    size_t strips;  // strips kept
  };
  const Case cases[] = {
      {"one strip over all vertices", model(4, 1, {{.vertexCount = 4}}), true, 1},
      {"strips short of the vertices", model(4, 1, {{.vertexCount = 3}}), false, 1},
      {"second strip runs past the vertices", model(4, 1, {{.vertexCount = 3}, {.vertexCount = 2}}), false, 1},
      {"node index equal to the node count", model(4, 1, {{.vertexCount = 4, .node = 2}}), false, 0},
      {"last node", model(4, 1, {{.vertexCount = 4, .node = 1}}), true, 1},
      {"root only, strip on the root", model(4, 0, {{.vertexCount = 4, .node = 0}}), true, 1},
      {"root only, strip on node 1", model(4, 0, {{.vertexCount = 4, .node = 1}}), false, 0},
      {"no geometry", model(0, 0, {}), true, 0},
      {"vertices without strips", model(3, 0, {}), false, 0},
      {"no nodes", no_nodes, false, 0},
      {"other magic", bad_magic, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    EXPECT_EQ(m.parse(c.bytes), c.ok);
    EXPECT_EQ(m.strips.size(), c.strips);
  }
}

// A failed parse keeps nothing of the model parsed before.
TEST(Model, FailureLeavesNoStaleState) {
  Model m;
  ASSERT_TRUE(m.parse(chain_model().bytes()));
  ASSERT_EQ(m.worldNodes.size(), 9u);

  // Fails at its strips, after its own two nodes were built.
  MgWriter small;
  small.vertices.resize(2);
  small.nodes = {{kTurnZ, 1, {kOne, 0, 0}}};
  small.strips = {{.vertexCount = 2, .node = 2}};
  EXPECT_FALSE(m.parse(small.bytes()));
  EXPECT_EQ(m.vertices.size(), 2u);
  EXPECT_EQ(m.nodes.size(), 2u);
  EXPECT_EQ(m.worldNodes.size(), 2u);
  EXPECT_TRUE(m.strips.empty());

  // Fails at the header: nothing at all.
  ASSERT_TRUE(m.parse(chain_model().bytes()));
  EXPECT_FALSE(m.parse(Bytes{'M', 'G'}));
  EXPECT_TRUE(m.vertices.empty());
  EXPECT_TRUE(m.strips.empty());
  EXPECT_TRUE(m.nodes.empty());
  EXPECT_TRUE(m.worldNodes.empty());
  for (float b : m.bounds) EXPECT_EQ(b, 0.0f);
}
