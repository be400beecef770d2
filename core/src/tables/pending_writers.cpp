// Writers whose tables this build cannot extract yet; each refuses with a
// text that names its file.
#include <string>

#include "tables/writers.h"

namespace dizoda {

namespace {

// Every writer in this file ignores the library and returns only an error text naming its file,
// such as "sound_tables.bin is not extracted yet."; run_table_writers stops at the first such
// error.
TableBytes not_extracted(const char* file) { return std::unexpected(std::string(file) + " is not extracted yet."); }

}  // namespace

// Each name passed here is the file_name that TABLE_WRITERS pairs with this writer, so the error
// names the table that was asked for.
TableBytes write_sound_tables(const GameElf&) { return not_extracted("sound_tables.bin"); }
TableBytes write_render_tables(const GameElf&) { return not_extracted("render_tables.bin"); }
TableBytes write_gameplay_tables(const GameElf&) { return not_extracted("gameplay_tables.bin"); }
TableBytes write_weapon_tables(const GameElf&) { return not_extracted("weapon_tables.bin"); }
TableBytes write_wanted_tables(const GameElf&) { return not_extracted("wanted_tables.bin"); }
TableBytes write_shard_tables(const GameElf&) { return not_extracted("shard_tables.bin"); }
TableBytes write_driving_props(const GameElf&) { return not_extracted("driving_props.bin"); }
TableBytes write_ped_comments(const GameElf&) { return not_extracted("ped_comments.bin"); }
TableBytes write_marker_tables(const GameElf&) { return not_extracted("marker_tables.bin"); }
TableBytes write_font_tables(const GameElf&) { return not_extracted("font_tables.bin"); }
TableBytes write_save_tables(const GameElf&) { return not_extracted("save_tables.bin"); }

}  // namespace dizoda
