// The developer view of the collision world: outlines of the boxes,
// cylinders and mesh triangles of the cells around a point.
#include <epoxy/gl.h>

#include <cmath>

#include "world/collision.h"
#include "world/collision_fixed.h"

namespace {

constexpr float kUnit = 1.0f / 4096.0f;

// Converts one fixed-point position (4096 per unit) to float units. With GL_LINES, every two calls
// form one segment, so each helper below must emit vertices in pairs.
void vertex(double x, double y, double z) { glVertex3f(float(x) * kUnit, float(y) * kUnit, float(z) * kUnit); }

void drawBox(const Collision::Box& b) {
  collision_fixed::YawSinCos r = collision_fixed::yawSinCos(b.yaw);
  // Turns the 4.12 sine and cosine back into reals. For example, yaw 0 gives cs = 1 and sn = 0, so
  // corner 0 is (x - hx, y - hy).
  double cs = r.cs / 4096.0, sn = r.sn / 4096.0;
  double corner[4][2];
  // The sign tables walk the rectangle in order, so corners i and (i + 1) % 4 share an edge.
  const int sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    double lx = sx[i] * double(b.hx), ly = sy[i] * double(b.hy);
    corner[i][0] = b.x + lx * cs - ly * sn;
    corner[i][1] = b.y + lx * sn + ly * cs;
  }
  double lo = double(b.z) - b.hz, hi = double(b.z) + b.hz;
  // Each pass draws the bottom edge, the top edge and the vertical edge at corner i, which makes
  // the box's 12 edges in all.
  for (int i = 0; i < 4; ++i) {
    int j = (i + 1) % 4;
    vertex(corner[i][0], corner[i][1], lo), vertex(corner[j][0], corner[j][1], lo);
    vertex(corner[i][0], corner[i][1], hi), vertex(corner[j][0], corner[j][1], hi);
    vertex(corner[i][0], corner[i][1], lo), vertex(corner[i][0], corner[i][1], hi);
  }
}

void drawCyl(const Collision::Cyl& c) {
  constexpr double kStep = 3.14159265358979323846 / 6;  // 30 degrees
  double top = double(c.z) + c.height;
  // Twelve 30-degree chords trace the bottom rim at c.z and the top rim at c.z + height.
  for (int i = 0; i < 12; ++i) {
    double x0 = c.x + c.radius * std::cos(i * kStep), y0 = c.y + c.radius * std::sin(i * kStep);
    double x1 = c.x + c.radius * std::cos((i + 1) * kStep), y1 = c.y + c.radius * std::sin((i + 1) * kStep);
    vertex(x0, y0, c.z), vertex(x1, y1, c.z);
    vertex(x0, y0, top), vertex(x1, y1, top);
  }
  // A single vertical line at angle 0 joins the two rims.
  vertex(double(c.x) + c.radius, c.y, c.z), vertex(double(c.x) + c.radius, c.y, top);
}

void drawMesh(const Collision::Mesh& m) {
  for (const Collision::Tri& t : m.tris) {
    // Triangles with an index past the mesh's points are skipped instead of read.
    if (t.index[0] >= m.points.size() || t.index[1] >= m.points.size() || t.index[2] >= m.points.size()) continue;
    for (int k = 0; k < 3; ++k) {
      const Collision::V3& a = m.points[t.index[k]];
      const Collision::V3& b = m.points[t.index[(k + 1) % 3]];
      vertex(a[0], a[1], a[2]), vertex(b[0], b[1], b[2]);
    }
  }
}

}  // namespace

void Collision::debugDraw(float x, float y, float r) {
  int cx0, cy0, cx1, cy1;
  // Turns the square of half-width r around (x, y) into a rectangle of cells. For example, x = 10
  // and r = 2 span fixed x from 32768 to 49152.
  cellOfPos(int32_t(std::lroundf(4096.0f * (x - r))), int32_t(std::lroundf(4096.0f * (y - r))), cx0, cy0);
  cellOfPos(int32_t(std::lroundf(4096.0f * (x + r))), int32_t(std::lroundf(4096.0f * (y + r))), cx1, cy1);

  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glBegin(GL_LINES);
  for (int cx = cx0; cx <= cx1; ++cx) {
    for (int cy = cy0; cy <= cy1; ++cy) {
      const Cell* c = cell(cx, cy);
      if (!c) continue;
      glColor3f(1.0f, 0.9f, 0.1f);
      for (const Box& b : c->boxes) drawBox(b);
      glColor3f(0.1f, 0.9f, 1.0f);
      for (const Cyl& cyl : c->cyls) drawCyl(cyl);
      glColor3f(1.0f, 0.2f, 1.0f);
      for (const Mesh& m : c->meshes) drawMesh(m);
    }
  }
  glEnd();
  glDepthFunc(GL_LESS);
}
