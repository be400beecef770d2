// The "tables" stage of a port: the sixteen table files pulled out of the
// game library, in the order the data folder lists them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arm64/game_elf.h"
#include "tables/table_file.h"
#include "tables/writers.h"

namespace dizoda {

struct TableWriterEntry {
  std::string_view file_name;
  TableWriterFn write;
};

// The sixteen files in the order they are built and returned.
inline constexpr std::array<TableWriterEntry, 16> TABLE_WRITERS = {{
    {"population_tables.bin", write_population_tables},
    {"navigation_tables.bin", write_navigation_tables},
    {"sound_tables.bin", write_sound_tables},
    {"render_tables.bin", write_render_tables},
    {"gameplay_tables.bin", write_gameplay_tables},
    {"radio_tables.bin", write_radio_tables},
    {"restart_tables.bin", write_restart_tables},
    {"weather_tables.bin", write_weather_tables},
    {"weapon_tables.bin", write_weapon_tables},
    {"wanted_tables.bin", write_wanted_tables},
    {"shard_tables.bin", write_shard_tables},
    {"driving_props.bin", write_driving_props},
    {"ped_comments.bin", write_ped_comments},
    {"marker_tables.bin", write_marker_tables},
    {"font_tables.bin", write_font_tables},
    {"save_tables.bin", write_save_tables},
}};

// Loads the library and runs every writer over it. The first error (of the
// load or of any writer) is the result; no file is returned with it.
std::expected<std::vector<TableFile>, std::string> extract_tables(std::span<const uint8_t> library);

// The writers of `writers`, in their order, over an already loaded library.
std::expected<std::vector<TableFile>, std::string> run_table_writers(const GameElf& elf,
                                                                     std::span<const TableWriterEntry> writers);

}  // namespace dizoda
