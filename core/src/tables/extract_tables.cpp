/*
 * Loads the game library and runs each table writer over it in order, making one named file per
 * writer. The load's error, or the first writer's error, ends the run and is returned alone.
 */
#include "tables/extract_tables.h"

namespace dizoda {

std::expected<std::vector<TableFile>, std::string> extract_tables(std::span<const uint8_t> library) {
  auto elf = load_game_elf(library);
  if (!elf) return std::unexpected(elf.error());
  return run_table_writers(*elf, TABLE_WRITERS);
}

std::expected<std::vector<TableFile>, std::string> run_table_writers(const GameElf& elf,
                                                                     std::span<const TableWriterEntry> writers) {
  std::vector<TableFile> files;
  files.reserve(writers.size());
  for (const TableWriterEntry& writer : writers) {
    auto bytes = writer.write(elf);
    // The files built so far are dropped, so a caller never gets a partial set.
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    files.push_back({std::string(writer.file_name), std::move(*bytes)});
  }
  return files;
}

}  // namespace dizoda
