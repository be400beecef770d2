// Build-time tool: writes the Dizoda's payload, a ZIP archive of deflated
// entries in the order given, with fixed timestamps so that the same inputs
// always give the same bytes, and each file's Unix permissions (so that the
// game keeps its run bit when installed).
//   zoq_make_payload OUT.zip NAME=FILE...
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kVersion = 20;              // 2.0: deflate
constexpr uint16_t kMadeByUnix = 3 << 8 | 20;  // Unix, 2.0
constexpr uint16_t kDosDate = 1 << 5 | 1;      // 1980-01-01
constexpr uint16_t kDeflated = 8;

// Appends v in little-endian order, width bytes long, as every ZIP field is; higher bytes are
// dropped, so put(out, 0x0102, 2) pushes 0x02 then 0x01.
void put(Bytes& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes raw_deflate(const Bytes& data) {
  z_stream z{};
  // Negative window bits give a raw deflate stream with no zlib header or trailer, the form ZIP
  // method 8 stores; level 9 is the strongest compression.
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // deflateBound is the most a single Z_FINISH call can write, so one call compresses the whole
  // input and the buffer is then cut to total_out.
  Bytes out(deflateBound(&z, uLong(data.size())));
  z.next_in = const_cast<Bytes::value_type*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

struct Entry {
  std::string name;
  uint32_t crc = 0, compressed = 0, size = 0, offset = 0, mode = 0;
};

// Local and central headers share the fields from version needed to extra length; the central one
// adds the made-by field before them and comment, disk, attributes and offset after.
void write_header(Bytes& out, const Entry& e, bool central) {
  put(out, central ? 0x02014b50 : 0x04034b50, 4);
  if (central) put(out, kMadeByUnix, 2);
  put(out, kVersion, 2);
  put(out, 0, 2);  // flags: plain ASCII names
  put(out, kDeflated, 2);
  put(out, 0, 2);  // time
  put(out, kDosDate, 2);
  put(out, e.crc, 4);
  put(out, e.compressed, 4);
  put(out, e.size, 4);
  put(out, e.name.size(), 2);
  put(out, 0, 2);  // extra field
  if (central) {
    put(out, 0, 2);  // comment
    put(out, 0, 2);  // disk
    put(out, 0, 2);  // internal attributes
    // Unix mode in the high 16 bits of the external attributes, which extractors read for Unix
    // made-by entries.
    put(out, uint32_t(e.mode) << 16, 4);
    put(out, e.offset, 4);
  }
  out.insert(out.end(), e.name.begin(), e.name.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.zip NAME=FILE...\n", argv[0]);
    return 2;
  }
  try {
    Bytes zip;
    std::vector<Entry> entries;
    for (int i = 2; i < argc; ++i) {
      std::string arg = argv[i];
      size_t eq = arg.find('=');
      // The split is at the first '=', so a NAME cannot hold '=' but a FILE path can; an empty
      // NAME is refused.
      if (eq == std::string::npos || eq == 0) throw std::runtime_error("not NAME=FILE: " + arg);
      std::string path = arg.substr(eq + 1);
      Bytes data = read_file(path);
      struct stat st{};
      if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
      Bytes packed = raw_deflate(data);
      if (data.size() > UINT32_MAX || zip.size() + packed.size() > UINT32_MAX) {
        throw std::runtime_error("payload too large for a plain ZIP archive");
      }
      // offset is the archive length before the local header is written, which is where that
      // header starts; the mode keeps only the permission bits and marks the entry a regular file.
      Entry e{arg.substr(0, eq), uint32_t(crc32(0, data.data(), uInt(data.size()))), uint32_t(packed.size()),
              uint32_t(data.size()), uint32_t(zip.size()), uint32_t(S_IFREG | (st.st_mode & 0777))};
      write_header(zip, e, false);
      zip.insert(zip.end(), packed.begin(), packed.end());
      entries.push_back(e);
    }
    const size_t directory = zip.size();
    for (const Entry& e : entries) write_header(zip, e, true);
    const size_t directory_size = zip.size() - directory;
    put(zip, 0x06054b50, 4);
    put(zip, 0, 4);  // disk numbers
    put(zip, entries.size(), 2);
    put(zip, entries.size(), 2);
    put(zip, directory_size, 4);
    put(zip, directory, 4);
    put(zip, 0, 2);  // comment

    // Writing to a .tmp sibling and then renaming means OUT.zip never holds a half-written archive
    // if writing fails.
    std::string out = argv[1], temp = out + ".tmp";
    {
      std::ofstream f(temp, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
      if (!f) throw std::runtime_error("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), out.c_str()) != 0) throw std::runtime_error("cannot rename to " + out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zoq_make_payload: %s\n", e.what());
    return 1;
  }
  return 0;
}
