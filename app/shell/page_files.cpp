/*
 * Serves the page's stored files: a lookup by path in the generated table, brotli decoding to an
 * exact size, and a content type chosen from the file's extension.
 */
#include "page_files.h"

#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

namespace dizoda {

const StoredFile* find_page_file(std::string_view path) {
  auto files = stored_page_files();
  // lower_bound depends on the table being sorted by path. It returns the first entry not less
  // than path, so equality is checked afterwards.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const StoredFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

std::expected<std::vector<unsigned char>, std::string> decode_stored(std::span<const unsigned char> stream,
                                                                     size_t size) {
  // One spare byte, so that a stream longer than its recorded size is caught.
  std::vector<unsigned char> out(size + 1);
  size_t out_size = out.size();
  // out_size goes in as the buffer's capacity (size + 1) and comes back as the decoded length. For
  // size 4, a stream of 5 bytes decodes but fails the size check, and one of 6 bytes or more fails
  // to decode.
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &out_size, out.data()) != BROTLI_DECODER_RESULT_SUCCESS)
    return std::unexpected("the stored file does not decode");
  if (out_size != size) return std::unexpected("the stored file has the wrong size");
  out.resize(size);
  return out;
}

std::string_view page_content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".otf", "font/otf"},
      {".ttf", "font/ttf"},
      {".woff2", "font/woff2"},
      {".json", "application/json"},
  }};
  // The first suffix in the table's order wins, and any path not listed, such as ".txt", is served
  // as application/octet-stream.
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

}  // namespace dizoda
