// The sixteen table writers. Each is a plain function of the loaded game
// library that returns one file's complete bytes (magic and blocks) or the
// error text that ends the extraction.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "arm64/game_elf.h"

namespace dizoda {

using TableBytes = std::expected<std::vector<uint8_t>, std::string>;
using TableWriterFn = TableBytes (*)(const GameElf& elf);

// population_tables.bin and navigation_tables.bin: traced zone manager initialisers.
TableBytes write_population_tables(const GameElf& elf);
TableBytes write_navigation_tables(const GameElf& elf);

TableBytes write_sound_tables(const GameElf& elf);
TableBytes write_render_tables(const GameElf& elf);
TableBytes write_gameplay_tables(const GameElf& elf);

// radio_tables.bin and weather_tables.bin: fixed addresses; restart_tables.bin:
// the traced restart-point initialiser.
TableBytes write_radio_tables(const GameElf& elf);
TableBytes write_restart_tables(const GameElf& elf);
TableBytes write_weather_tables(const GameElf& elf);

TableBytes write_weapon_tables(const GameElf& elf);
TableBytes write_wanted_tables(const GameElf& elf);
TableBytes write_shard_tables(const GameElf& elf);
TableBytes write_driving_props(const GameElf& elf);
TableBytes write_ped_comments(const GameElf& elf);
TableBytes write_marker_tables(const GameElf& elf);
TableBytes write_font_tables(const GameElf& elf);
TableBytes write_save_tables(const GameElf& elf);

}  // namespace dizoda
