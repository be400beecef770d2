/*
 * Serialises the three prop tables and packs them, with model blobs, into a pak. Each writer
 * appends fixed-layout records, fills unread bytes with kUnread and ends the table with its own
 * terminator. prop_pak adds the tables in the order of their directory entries, then the models.
 */
#include "testkit/prop_tables_writer.h"

namespace testkit {

namespace {

constexpr uint8_t kUnread = 0xA5;

}  // namespace

Bytes PropTables::shape_entry() const {
  ByteWriter w;
  for (const PropTypeRec& t : types) {
    // Each type has an 8-byte header with its shape count narrowed to one byte, and a box shape
    // then adds 4 + 24 = 28 bytes.
    w.u16(t.model).u16(t.brokenModel).u8(kUnread).u8(kUnread).i8(t.behaviour).u8(uint8_t(t.shapes.size()));
    for (const PropShapeRec& s : t.shapes) {
      w.u32(s.kind);
      for (int32_t v : s.data) w.i32(v);
    }
  }
  if (endShapes) w.u32(0xDEADBEEF).zeros(4);
  return w.take();
}

Bytes PropTables::light_entry() const {
  ByteWriter w;
  for (const PropLightRec& l : lights) {
    w.u16(l.type).u8(l.kind).u8(kUnread).i32(l.dx).i32(l.dy).i32(l.dz).i32(l.radius).u16(l.colour);
    for (int i = 0; i < 6; ++i) w.u8(kUnread);
  }
  // The terminator plus 26 zeros is 28 bytes, the size of one light record.
  if (endLights) w.u16(0xBEEF).zeros(26);
  return w.take();
}

Bytes PropTables::behaviour_entry() const {
  ByteWriter w;
  for (const PropBehaviourRec& b : behaviours)
    w.u8(b.tag)
        .u8(b.smashKind)
        .i8(b.health)
        .u8(b.flag3)
        .u8(b.flag4)
        .u8(b.burns)
        .u8(kUnread)
        .u8(b.upright)
        .i16(b.mass)
        .i16(b.scaleA)
        .i16(b.scaleB)
        .u16(0xDEAD);
  // This 16-byte zero record matches the size of a behaviour record, so this table is never empty,
  // while the other two can be.
  w.zeros(16);  // a record without the mark ends the table
  return w.take();
}

PakWriter prop_pak(const PropTables& tables, const std::vector<Bytes>& models) {
  PakWriter pak;
  pak.add_directory({{PropTables::kShapesSlot, PropTables::kShapesEntry},
                     {PropTables::kBehavioursSlot, PropTables::kBehavioursEntry},
                     {PropTables::kLightsSlot, PropTables::kLightsEntry}});
  // A table without bytes is an empty entry.
  for (const Bytes& table : {tables.shape_entry(), tables.behaviour_entry(), tables.light_entry()}) {
    if (table.empty())
      pak.add_empty();
    else
      pak.add(table);
  }
  // Models are added in the order given, one entry each.
  for (const Bytes& model : models) pak.add(model);
  // The last entry needs a successor to have a length.
  pak.add_empty();
  return pak;
}

}  // namespace testkit
