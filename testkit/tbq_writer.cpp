/*
 * Serialises a TBQ table and attaches it to a data folder as a loose file under the given relative
 * path.
 */
#include "testkit/tbq_writer.h"

#include <stdexcept>

#include "testkit/data_folder.h"

namespace testkit {

Bytes tbq_bytes(const std::vector<std::u16string>& strings) {
  // Counts and lengths are stored as u16, so anything over 65535 throws std::length_error instead
  // of wrapping; "hi" is written as 02 00 68 00 69 00.
  if (strings.size() > 0xFFFF) throw std::length_error("tbq: more than 65535 strings");
  ByteWriter w;
  w.str("DS_TBQ").u16(static_cast<uint16_t>(strings.size()));
  for (const std::u16string& s : strings) {
    if (s.size() > 0xFFFF) throw std::length_error("tbq: string longer than 65535 units");
    w.u16(static_cast<uint16_t>(s.size()));
    for (char16_t unit : s) w.u16(unit);
  }
  return w.take();
}

DataFolder& add_tbq(DataFolder& folder, std::string_view rel, const std::vector<std::u16string>& strings) {
  return folder.loose(rel, tbq_bytes(strings));
}

}  // namespace testkit
