// The page's files as the Dizoda carries them: a table of {path, brotli
// stream}, built into the program from the staged page (embed_page.cmake),
// and what the shell needs to serve one of them.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dizoda {

struct StoredFile {
  std::string_view path;                // relative to the page root, '/'-separated
  std::span<const unsigned char> stream;  // one brotli stream
  size_t size;                          // decoded size
};

// The generated table, sorted by path.
std::span<const StoredFile> stored_page_files();

// The file stored under path, or nullptr.
const StoredFile* find_page_file(std::string_view path);

// The decoded bytes of a stored stream; a stream that does not decode to
// exactly `size` bytes is an error.
std::expected<std::vector<unsigned char>, std::string> decode_stored(std::span<const unsigned char> stream,
                                                                     size_t size);

// The content type served for a page path, from its extension.
std::string_view page_content_type(std::string_view path);

}  // namespace dizoda
