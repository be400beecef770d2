// Builds TBQ text tables: "DS_TBQ", a u16 string count, then per string a u16
// length in UTF-16 code units and the units, all little-endian.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

class DataFolder;

Bytes tbq_bytes(const std::vector<std::u16string>& strings);

// Attaches a table to a data folder as a loose file (where the game reads
// its tables), e.g. "e_main.tbq".
DataFolder& add_tbq(DataFolder& folder, std::string_view rel, const std::vector<std::u16string>& strings);

}  // namespace testkit
