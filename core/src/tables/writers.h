// The sixteen table writers. Each is a plain function of the loaded game
// library that returns one file's complete bytes (magic and blocks) or the
// error text that ends the extraction. The eleven that copy constant data
// are declared in writers_b.h; the five built here from traces and fixed
// ranges below.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "arm64/game_elf.h"
#include "tables/writers_b.h"

namespace dizoda {

using TableBytes = std::expected<std::vector<uint8_t>, std::string>;
using TableWriterFn = TableBytes (*)(const GameElf& elf);

// population_tables.bin and navigation_tables.bin: traced zone manager initialisers.
TableBytes write_population_tables(const GameElf& elf);
TableBytes write_navigation_tables(const GameElf& elf);

// radio_tables.bin and weather_tables.bin: fixed addresses; restart_tables.bin:
// the traced restart-point initialiser.
TableBytes write_radio_tables(const GameElf& elf);
TableBytes write_restart_tables(const GameElf& elf);
TableBytes write_weather_tables(const GameElf& elf);

}  // namespace dizoda
