// The static collision world of the city. world.bin is held whole in memory
// and each 50-unit cell of it is inflated and parsed the first time a query
// touches it. Positions are 20.12 fixed point (4096 = one unit), directions
// 4.12, angles 16-bit. The intersection tests against single shapes are
// declared here and built in collisionsweep.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/neighbourgrid.h"

class PropLibrary;

class Collision {
 public:
  using V3 = std::array<int32_t, 3>;

  // Grid of 140 columns (x) by 100 rows (y) of 50-unit cells from
  // (-3500, -2500) units; the key of cell (cx, cy) is cx * 100 + cy.
  static constexpr int kColumns = 140;
  static constexpr int kRows = 100;

  // 28 bytes in the file and here.
  struct Box {
    int32_t x = 0, y = 0, z = 0;     // centre
    int32_t hx = 0, hy = 0, hz = 0;  // half extents along the box's own x, y and half height
    int16_t yaw = 0;                 // 0 = aligned with the world axes
    uint16_t flags = 0;
  };
  static constexpr uint16_t kBoxSkipSome = 0x0002;
  static constexpr uint16_t kBoxSkipLine = 0x0004;
  static constexpr uint16_t kBoxVehiclePasses = 0x0008;
  static constexpr uint16_t kBoxGround = 0x0020;

  // 24 bytes: upright cylinder covering z .. z + height.
  struct Cyl {
    int32_t x = 0, y = 0, z = 0;
    int32_t radius = 0, height = 0;
    int32_t kind = 0;  // not read by collision
  };

  // 40 bytes in the file and here; only the vertex indices come from the file.
  struct Tri {
    int32_t centroid[3] = {0, 0, 0};
    uint8_t index[3] = {0, 0, 0};
    uint8_t radius = 0;  // bounding radius in whole units
    int16_t normal[3] = {0, 0, 0};
    int16_t edgeNormal[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};  // edges i0->i1, i1->i2, i2->i0
  };

  struct Mesh {
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::vector<V3> points;
    std::vector<Tri> tris;
  };

  struct TriRef {
    const Tri* tri = nullptr;
    const V3* points = nullptr;
  };

  // 20 bytes.
  struct Prop {
    uint16_t type = 0;
    int16_t kind = 0;
    int16_t yaw = 0;
    uint16_t state = 0;
    int32_t x = 0, y = 0, z = 0;
  };

  // 20 bytes.
  struct CarGen {
    int32_t x = 0, y = 0, z = 0;
    uint16_t heading = 0;
    uint8_t model = 0;
    uint8_t flags = 0;  // bit 7: off
    uint8_t carByte = 0;
    uint8_t rest[3] = {0, 0, 0};
  };

  // 16 bytes.
  struct Emitter {
    uint8_t kind = 0;  // 0 none, 1 fountain
    uint8_t bytes[3] = {0, 0, 0};
    int32_t x = 0, y = 0, z = 0;
  };

  // 16 bytes.
  struct Pickup {
    int16_t value = 0;
    uint8_t type = 0;  // bits 0-5 type, two flag bits
    uint8_t extra = 0;
    int32_t x = 0, y = 0, z = 0;
  };

  // 10 bytes.
  struct PathNode {
    uint16_t first = 0;  // first entry in the cell's u16 list
    uint16_t flags = 0;  // bits 2-4 link count, bit 7 continues through a link slot
    int16_t x = 0, y = 0;  // 1/8 units
    int8_t z = 0;          // 1/2 units
    uint8_t extra = 0;
  };

  struct PedLink {
    uint16_t node = 0;
    uint16_t target = 0;  // cell on the far side, cx + 140 * cy
  };

  struct Cell {
    struct PropShapes {
      int32_t firstBox = 0, boxCount = 0;
      int32_t firstCyl = 0, cylCount = 0;
      int32_t firstMesh = 0, meshCount = 0;
      std::vector<Box> savedBoxes;
      std::vector<Cyl> savedCyls;
      bool solid = true;
      bool hasPhysics = false;
    };

    std::vector<Box> boxes;
    std::vector<Cyl> cyls;
    std::vector<Mesh> meshes;
    std::vector<uint8_t> ground;  // 400 bytes of 2-bit codes, or empty
    std::vector<CarGen> carGens;
    std::vector<Prop> props;
    std::vector<PropShapes> propShapes;
    std::vector<Emitter> emitters;
    std::vector<Pickup> pickups;
    std::vector<PathNode> pedNodes;
    std::vector<uint16_t> pedList;
    std::vector<PedLink> pedLinks;
    std::vector<uint16_t> roadNodes;
    bool valid = false;
    // The shapes that are not a prop's that can be knocked loose, by index,
    // ascending: worked out from propShapes by the first query that leaves
    // those out, so that it need not pass over them.
    struct LooseShapes {
      bool ready = false;
      bool any = false;
      std::vector<uint32_t> boxes, cyls, meshes;
    };
    mutable LooseShapes looseShapes;
    // The boxes by the squares of a grid over the cell that their
    // footprints may reach, for the ground query: worked out when the cell
    // is decoded, so that the first ground query in a cell that other
    // queries decoded takes no storage (the boxes' places never change; a
    // parked box keeps its place).
    struct BoxSquares {
      std::vector<uint32_t> starts;   // first entry of each square, and the end
      std::vector<uint32_t> entries;  // box indices, ascending within a square
    };
    BoxSquares boxSquares;
    // The props filed by place for the loose props' sweeps, and the largest
    // footprint radius among them (units): worked out by the first sweep
    // (a prop's place never changes).
    struct PropGrid {
      bool ready = false;
      NeighbourGrid grid;
      float maxRadius = 0;
    };
    mutable PropGrid propGrid;
  };
  static constexpr size_t kGroundBytes = 400;

  struct GroundHit {
    float height = 0;
    int32_t status = 0;  // 0 solid surface, 2 only the ground code's fall-back depth
    float nx = 0, ny = 0, nz = 1;
  };

  struct LineHit {
    V3 point{};
    V3 normal{};
    int32_t t = 0;
    Box box;
    uint8_t isBox = 0;
  };

  struct Candidates {
    std::vector<const Box*> boxes;
    std::vector<const Cyl*> cyls;
    std::vector<TriRef> tris;
    Box ground;
  };

  // Axis-aligned box in some frame.
  struct Aabb {
    V3 min;
    V3 max;
  };

  std::vector<uint8_t> data;
  std::map<int, std::unique_ptr<Cell>> cells;
  // Not owned; null when the prop library did not load. (The accessor
  // props() takes the shorter name.)
  PropLibrary* propLibrary = nullptr;

  // Reads world.bin through the game files of dataDir. False (and no data)
  // when it cannot be read or holds 4 bytes or less.
  bool init(const std::string& dataDir);

  // The decoded cell, or null outside the grid or when it fails to decode;
  // a cell is decoded once and a failed one is never tried again.
  Cell* cell(int cx, int cy);
  static void cellOfPos(int32_t x, int32_t y, int& cx, int& cy);

  std::vector<Emitter>* emitters(int cx, int cy);
  std::vector<Prop>* props(int cx, int cy);
  std::vector<Pickup>* pickups(int cx, int cy);
  std::vector<CarGen>* carGens(int cx, int cy);
  // The cell holding the path nodes (with pedList and pedLinks), or null
  // when the cell is null or has no nodes.
  Cell* pedPaths(int cx, int cy);
  std::vector<uint16_t>* roadNodes(int cx, int cy);

  void setPropState(int cx, int cy, int k, uint16_t state);
  void setPropSolid(int cx, int cy, int k, bool solid);

  // x, y, z in units.
  GroundHit ground(float x, float y, float z);

  static void finishTriangle(Tri& tri, const std::vector<V3>& points);

  // Developer view: shape outlines of the cells around (x, y), in units.
  void debugDraw(float x, float y, float r);

  // Intersection tests against one box (collisionsweep.cpp). a, b: start
  // and end of a motion; t: 4.12 fraction along it; normals 4.12.
  static bool sweptSphereVBox(const V3& a, const V3& b, int32_t r, const Box& box, V3& contact, int32_t& t);
  static bool sweptVertVBox(const V3& a, const V3& b, const Box& box, V3& point, V3& normal, int32_t& t);
  static bool sweptCircleVBox(const V3& a, const V3& b, int32_t r, int32_t height, const Box& box, V3& contact,
                              int32_t& t);
  static bool sphereVBox(const V3& p, int32_t r, const Box& box, V3& closest, V3& normal, int32_t& depth);
  static bool circleVBox(const V3& p, int32_t r, int32_t height, const Box& box, V3& contact, V3& normal,
                         int32_t& depth);

  // Intersection tests against one upright cylinder or one mesh triangle
  // (collisionsweep.cpp), with the conventions of the box tests. A sphere is
  // never grown vertically against a cylinder.
  static bool sweptSphereVCylinder(const V3& a, const V3& b, int32_t r, const Cyl& cyl, V3& contact, V3& normal,
                                   int32_t& t);
  static bool sweptSphereVTri(const V3& a, const V3& b, int32_t r, const TriRef& tri, V3& contact, V3& normal,
                              int32_t& t);
  // A point through a triangle's front face; the tops of walls let it pass.
  static bool sweptVertVTri(const V3& a, const V3& b, const TriRef& tri, V3& point, V3& normal, int32_t& t);
  static bool sphereVTri(const V3& p, int32_t r, const TriRef& tri, V3& closest, V3& normal, int32_t& depth);
  static bool sphereVCylinder(const V3& p, int32_t r, const Cyl& cyl);

  // staticLine flags.
  static constexpr uint32_t kLineTris = 0x100;
  static constexpr uint32_t kLineBoxes = 0x200;
  static constexpr uint32_t kLineCyls = 0x400;
  static constexpr uint32_t kLineGround = 0x800;         // where the segment crosses height 0
  static constexpr uint32_t kLineSkipFlagged = 0x1000;   // boxes with kBoxSkipLine are left out
  static constexpr uint32_t kLineNeedsBox = 0x2000;      // each cell must hit a box without kBoxSkipSome
  static constexpr uint32_t kLineNearest = 1u << 30;     // keep the smallest t
  static constexpr uint32_t kLineFirst = 1u << 31;       // the first hit ends the query

  // Segment and neighbourhood queries over the cells that a segment or a
  // neighbourhood touches (collision_queries.cpp). All positions 20.12.
  // The hit of a segment a -> b; hit (may be null) is filled, or zeroed
  // when nothing was hit.
  bool staticLine(const V3& a, const V3& b, uint32_t flags, LineHit* hit);
  // True when the segment passes through a box; with skipFlagged boxes with
  // kBoxSkipSome do not count.
  bool lineHitsBoxes(const V3& a, const V3& b, bool skipFlagged);
  // The first box contact of a sphere moving from a to b (the made-up
  // ground box included) and the normal from the contact to the sphere.
  bool sweptSphereHitsBoxes(const V3& a, const V3& b, int32_t r, V3& contact, V3& normal);
  // Gathers the shapes near p within reach r into out, whose lists keep
  // their storage. Without withLooseProps the shapes of props that can be
  // knocked loose are left out; withGround adds the made-up ground box last.
  void candidates(const V3& p, int32_t r, bool withGround, Candidates& out, bool withLooseProps);
  // True when a mesh rectangle of p's cell, grown by dist, holds p.
  bool meshNear(const V3& p, int32_t dist);
  // Moves a vertical body (x, y, z base, radius r, height h, in units)
  // sideways out of the boxes, cylinders and steep triangles around it.
  bool pushOut(float& x, float& y, float z, float r, float h);

  // The box that stands for the ground at (x, y) in the queries: its top is
  // the ground height found with probe height probeZ, it reaches 100 units
  // each way and carries kBoxGround. found, when given, receives the ground
  // query's answer.
  Box madeUpGround(int32_t x, int32_t y, int32_t probeZ, GroundHit* found = nullptr);

 private:
  bool decode(int key, Cell& c) const;
  void addPropShapes(Cell& c) const;
  bool canBeKnockedLoose(const Prop& prop) const;
};
