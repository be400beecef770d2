/*
 * Reads a PE file's resource directory into a sorted table, lets a ResourceUpdate add and remove
 * entries, and writes the file back with a freshly laid out resource section.
 * ResourceUpdate::begin reads the whole file, parses it and, unless told otherwise, lets
 * TreeReader walk the directory into the table; put and remove edit only that map. commit runs
 * layout to get the section size and check the 16-bit and 31-bit limits. The image then calls
 * build_resource_section with the chosen rva, which reruns layout on the same unchanged table, so
 * both runs agree on every offset. Only replace_file, the last step, touches the disk.
 */
#include "lib/pe_resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "base/io_error.h"
#include "base/le.h"

namespace dizoda {
namespace {


// In an id field the high bit marks an offset to a name string; in a target field it marks a
// subdirectory rather than a data entry.
constexpr uint32_t kHighBit = 0x80000000;
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
// Caps against directories that share subtrees to multiply their size.
constexpr size_t kMaxEntries = size_t(1) << 20;
// Total bytes copied out of all leaves, 256 MiB.
constexpr uint64_t kMaxDataBytes = uint64_t(256) << 20;
// Largest file read_whole accepts, 512 MiB.
constexpr uint64_t kMaxExecutableBytes = uint64_t(512) << 20;

std::string system_error_text(int code) { return IoError::from_errno(code).text(); }

// Walks the three levels (type, name, language) of a resource directory.
class TreeReader {
 public:
  TreeReader(const pe::PeImage& image, std::span<const uint8_t> root) : image_(image), root_(root) {}

  // The one key is reused and overwritten level by level during the walk; table_ is moved out, so
  // each reader is read only once.
  std::expected<ResourceTable, std::string> read() {
    ResourceKey key;
    if (auto ok = walk(0, 0, key); !ok) return std::unexpected(ok.error());
    return std::move(table_);
  }

 private:
  // Without the high bit the field is the number itself. With it, the low 31 bits are an offset
  // into root_ of a 16-bit length followed by that many UTF-16 units; for example 0x80000020 reads
  // the length at 0x20 and the units from 0x22. Bounds are summed in 64 bits, so large offsets
  // cannot wrap.
  std::expected<ResourceId, std::string> id(uint32_t field) const {
    if (!(field & kHighBit)) return field;
    uint64_t at = field & ~kHighBit;
    if (at + 2 > root_.size()) return std::unexpected("resource name outside the directory");
    uint16_t length = le16(root_, at);
    if (at + 2 + 2 * uint64_t(length) > root_.size()) return std::unexpected("resource name outside the directory");
    std::u16string name(length, u'\0');
    for (size_t i = 0; i < length; ++i) name[i] = char16_t(le16(root_, at + 2 + 2 * i));
    return name;
  }

  std::expected<void, std::string> walk(uint64_t offset, int level, ResourceKey& key) {
    if (offset + kDirectoryHeaderSize > root_.size()) return std::unexpected("resource directory outside the image");
    // Named plus numbered entry counts from header bytes 12 and 14, summed in 64 bits.
    uint64_t count = uint64_t(le16(root_, offset + 12)) + le16(root_, offset + 14);
    uint64_t first = offset + kDirectoryHeaderSize;
    if (first + count * kDirectoryEntrySize > root_.size()) {
      return std::unexpected("resource directory outside the image");
    }
    for (uint64_t i = 0; i < count; ++i) {
      // Counted over the whole walk, so a subdirectory reached from many parents counts on every
      // visit. Recursion depth is bounded anyway, because level grows on each call and level 2
      // must end in leaves.
      if (++entries_ > kMaxEntries) return std::unexpected("too many resource entries");
      uint64_t at = first + i * kDirectoryEntrySize;
      auto this_id = id(le32(root_, at));
      if (!this_id) return std::unexpected(this_id.error());
      (level == 0 ? key.type : level == 1 ? key.name : key.language) = std::move(*this_id);
      uint32_t target = le32(root_, at + 4);
      bool subdirectory = (target & kHighBit) != 0;
      // Levels 0 and 1 must point at subdirectories (high bit set); level 2 must point at data
      // entries.
      if (subdirectory != (level < 2)) return std::unexpected("resource directory has the wrong depth");
      auto ok = level < 2 ? walk(target & ~kHighBit, level + 1, key) : leaf(target, key);
      if (!ok) return ok;
    }
    return {};
  }

  std::expected<void, std::string> leaf(uint64_t offset, const ResourceKey& key) {
    if (offset + kDataEntrySize > root_.size()) return std::unexpected("resource entry outside the image");
    // A data entry holds rva, size and code page at 0, 4 and 8. The rva is image-relative, not
    // directory-relative, so the bytes come through image_.
    uint32_t rva = le32(root_, offset), size = le32(root_, offset + 4);
    auto bytes = image_.rva_bytes(rva, size);
    if (!bytes) return std::unexpected("resource data outside the image");
    data_bytes_ += size;
    if (data_bytes_ > kMaxDataBytes) return std::unexpected("resource data too large");
    // emplace keeps the first leaf when two paths give the same key.
    table_.emplace(key, ResourceData{le32(root_, offset + 8), {bytes->begin(), bytes->end()}});
    return {};
  }

  const pe::PeImage& image_;
  std::span<const uint8_t> root_;
  ResourceTable table_;
  size_t entries_ = 0;
  uint64_t data_bytes_ = 0;
};

// The table grouped into the directory tree, with every part's offset.
struct Layout {
  struct Directory {
    int level = 0;  // 0 types, 1 names, 2 languages (entries point at leaves)
    size_t offset = 0;
    size_t named = 0, numbered = 0;
    // Pointers into the table's keys; a Layout is valid only while that table lives unchanged.
    std::vector<std::pair<const ResourceId*, size_t>> entries;  // id, index of the child directory or leaf
  };
  std::vector<Directory> directories;  // root, then types, then names (breadth first)
  // These three are indexed by data index, in table order.
  std::vector<size_t> data_entry_offsets;
  std::vector<size_t> data_offsets;
  std::vector<const ResourceData*> data;
  std::vector<std::pair<const std::u16string*, size_t>> strings;
  size_t size = 0;
};

void add_entry(Layout::Directory& dir, const ResourceId& id, size_t child) {
  (std::holds_alternative<std::u16string>(id) ? dir.named : dir.numbered)++;
  dir.entries.emplace_back(&id, child);
}

// The table is a std::map, so keys of one type are adjacent, and so are keys of one name within a
// type. A new directory opens whenever the value differs from the previous key. Example:
// (3,1,1033), (3,2,1033), (14,1,1033) give a root with types 3 and 14, a type-3 directory with
// names 1 and 2, a type-14 directory with name 1, and three name directories of one entry each.
Layout layout(const ResourceTable& table) {
  Layout out;
  out.directories.emplace_back();
  std::vector<size_t> type_dirs, name_dirs;  // indices into directories, in tree order
  std::vector<std::pair<size_t, const ResourceKey*>> leaves;  // name directory, key
  const ResourceKey* previous = nullptr;
  for (const auto& [key, data] : table) {
    if (!previous || key.type != previous->type) {
      type_dirs.push_back(out.directories.size());
      // The child index is that of the directory pushed on the next line.
      add_entry(out.directories[0], key.type, out.directories.size());
      out.directories.push_back({.level = 1, .entries = {}});
    }
    if (!previous || key.type != previous->type || key.name != previous->name) {
      name_dirs.push_back(out.directories.size());
      add_entry(out.directories[type_dirs.back()], key.name, out.directories.size());
      out.directories.push_back({.level = 2, .entries = {}});
    }
    // At level 2 the child is a data index, not a directory index.
    add_entry(out.directories[name_dirs.back()], key.language, out.data.size());
    out.data.push_back(&data);
    previous = &key;
  }
  // Breadth first: the root, all type directories, all name directories.
  // They were created depth first, so order them by level.
  std::vector<size_t> order{0};
  order.insert(order.end(), type_dirs.begin(), type_dirs.end());
  order.insert(order.end(), name_dirs.begin(), name_dirs.end());
  size_t at = 0;
  for (size_t index : order) {
    out.directories[index].offset = at;
    // A header of 16 plus 8 per entry; a root with two entries takes 32 bytes, so the next
    // directory starts at 32.
    at += kDirectoryHeaderSize + kDirectoryEntrySize * out.directories[index].entries.size();
  }
  // Data entries follow all directories, 16 bytes each.
  for (size_t i = 0; i < out.data.size(); ++i) {
    out.data_entry_offsets.push_back(at);
    at += kDataEntrySize;
  }
  auto add_string = [&](const ResourceId& id) {
    if (auto* name = std::get_if<std::u16string>(&id)) {
      out.strings.emplace_back(name, at);
      // A 2-byte length plus 2 bytes per unit. Every named entry gets its own copy, in directory
      // order.
      at += 2 + 2 * name->size();
    }
  };
  for (size_t index : order) {
    for (auto& [id, child] : out.directories[index].entries) add_string(*id);
  }
  for (const ResourceData* data : out.data) {
    // Rounds up to a multiple of 8; for example 50 becomes 56.
    at = (at + 7) & ~size_t(7);
    out.data_offsets.push_back(at);
    at += data->bytes.size();
  }
  out.size = at;
  return out;
}

// Whether the table fits the directory's fields: 16-bit entry counts and
// 31-bit offsets.
bool fits_directory(const Layout& layout) {
  for (const auto& dir : layout.directories) {
    if (dir.named > 0xFFFF || dir.numbered > 0xFFFF) return false;
  }
  // Keeping the total below 2^31 lets every offset fit beside the high bit.
  return layout.size < kHighBit;
}

// Languages are always numeric ids.
ResourceId to_id(uint16_t language) { return uint32_t(language); }

// Sizes the buffer from fstat and reads exactly that many bytes. A non-regular file fails as
// EISDIR, one over 512 MiB as EFBIG, and the descriptor is closed on every path after open.
std::expected<std::vector<uint8_t>, std::string> read_whole(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  struct stat st{};
  std::vector<uint8_t> bytes;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EISDIR;
  } else if (uint64_t(st.st_size) > kMaxExecutableBytes) {
    error = EFBIG;
  } else {
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      // An interrupted read is retried with the same remainder.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;  // the file shrank while we read it
        break;
      }
      done += size_t(n);
    }
  }
  ::close(fd);
  if (error) return std::unexpected(system_error_text(error));
  return bytes;
}

// Writes a sibling temporary file with the old file's permissions and
// renames it over the old one, so that a failure leaves the old file whole.
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(system_error_text(errno));
  // mkstemp fills in the XXXXXX in place. The temp file sits in the same folder, so rename stays
  // on one filesystem.
  std::string temp = path.string() + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return std::unexpected(system_error_text(errno));
  int error = 0;
  // Only the permission bits are copied, not the file type bits.
  if (fchmod(fd, st.st_mode & 07777) != 0) error = errno;
  for (size_t done = 0; !error && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else done += size_t(n);
  }
  // Flushed before the rename, so the new name never points at unwritten data.
  if (!error && fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  // Any failure removes the temporary file; after a successful rename nothing is unlinked.
  if (error) {
    ::unlink(temp.c_str());
    return std::unexpected(system_error_text(error));
  }
  return {};
}

}  // namespace

std::expected<ResourceTable, std::string> read_resources(const pe::PeImage& image) {
  pe::DataDirectory dir = image.directory(pe::kDirResource);
  // An rva of 0 means no resources, which gives an empty table rather than an error.
  if (dir.rva == 0) return ResourceTable{};
  // The root span runs from the directory to the end of its section, and every directory offset is
  // relative to it.
  auto root = image.rva_to_section_end(dir.rva);
  if (!root) return std::unexpected("resource directory outside the image");
  return TreeReader(image, *root).read();
}

std::vector<uint8_t> build_resource_section(const ResourceTable& table, uint32_t rva) {
  Layout lay = layout(table);
  // Zero-filled, so reserved header fields and alignment padding stay zero.
  std::vector<uint8_t> out(lay.size, 0);
  // Looked up by pointer identity: entries and strings both hold pointers to the same ResourceId
  // objects in the table.
  std::map<const std::u16string*, size_t> string_at(lay.strings.begin(), lay.strings.end());
  auto name_field = [&](const ResourceId& id) {
    if (auto* name = std::get_if<std::u16string>(&id)) return uint32_t(string_at.at(name)) | kHighBit;
    // put refuses numbers with the high bit set, so the mask changes nothing for ids added through
    // it.
    return std::get<uint32_t>(id) & ~kHighBit;
  };
  for (size_t d = 0; d < lay.directories.size(); ++d) {
    const auto& dir = lay.directories[d];
    put_le16(out, dir.offset + 12, uint16_t(dir.named));
    put_le16(out, dir.offset + 14, uint16_t(dir.numbered));
    for (size_t e = 0; e < dir.entries.size(); ++e) {
      size_t at = dir.offset + kDirectoryHeaderSize + kDirectoryEntrySize * e;
      auto [id, child] = dir.entries[e];
      put_le32(out, at, name_field(*id));
      // Directory children get their offset plus the high bit; language entries point at their
      // data entry without it.
      put_le32(out, at + 4, dir.level < 2 ? uint32_t(lay.directories[child].offset) | kHighBit
                                       : uint32_t(lay.data_entry_offsets[child]));
    }
  }
  for (const auto& [name, at] : lay.strings) {
    put_le16(out, at, uint16_t(name->size()));
    for (size_t i = 0; i < name->size(); ++i) put_le16(out, at + 2 + 2 * i, uint16_t((*name)[i]));
  }
  for (size_t i = 0; i < lay.data.size(); ++i) {
    size_t at = lay.data_entry_offsets[i];
    // Data offsets are section-relative, so the section's rva is added to make image rvas.
    put_le32(out, at, uint32_t(rva + lay.data_offsets[i]));
    put_le32(out, at + 4, uint32_t(lay.data[i]->bytes.size()));
    // The code page read from the file is kept; put stores 0.
    put_le32(out, at + 8, lay.data[i]->code_page);
    std::copy(lay.data[i]->bytes.begin(), lay.data[i]->bytes.end(), out.begin() + lay.data_offsets[i]);
  }
  return out;
}

std::expected<ResourceUpdate, std::string> ResourceUpdate::begin(const std::filesystem::path& exe,
                                                                 bool keep_existing) {
  auto bytes = read_whole(exe);
  if (!bytes) return std::unexpected(bytes.error());
  auto image = pe::PeImage::parse(std::move(*bytes));
  if (!image) return std::unexpected("not a PE executable: " + image.error());
  ResourceTable table;
  // With keep_existing false the old directory is never parsed, so a malformed one cannot fail
  // begin.
  if (keep_existing) {
    auto existing = read_resources(*image);
    if (!existing) return std::unexpected("invalid resources: " + existing.error());
    table = std::move(*existing);
  }
  return ResourceUpdate(exe, std::move(*image), std::move(table));
}

bool ResourceUpdate::put(ResourceId type, ResourceId name, uint16_t language, std::span<const uint8_t> bytes) {
  // Each check matches a field width: a 32-bit size, a 16-bit name length and 31-bit numbers.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
  for (const ResourceId* id : {&type, &name}) {
    if (auto* text = std::get_if<std::u16string>(id); text && text->size() > 0xFFFF) return false;
    if (auto* number = std::get_if<uint32_t>(id); number && (*number & kHighBit)) return false;
  }
  // Replaces any existing entry, resetting its code page to 0.
  table_[ResourceKey{std::move(type), std::move(name), to_id(language)}] = ResourceData{0, {bytes.begin(), bytes.end()}};
  return true;
}

void ResourceUpdate::remove(ResourceId type, ResourceId name, uint16_t language) {
  // Removing a key that is absent does nothing.
  table_.erase(ResourceKey{std::move(type), std::move(name), to_id(language)});
}

std::expected<void, std::string> ResourceUpdate::commit() && {
  Layout lay = layout(table_);
  // Checked before the image is touched, so limits that fail never reach with_resource_section.
  if (!fits_directory(lay)) return std::unexpected("too many resources");
  // Passes the computed size and a builder that receives the rva chosen for the section.
  auto file = image_.with_resource_section(uint32_t(lay.size),
                                           [&](uint32_t rva) { return build_resource_section(table_, rva); });
  if (!file) return std::unexpected(file.error());
  return replace_file(exe_, *file);
}

}  // namespace dizoda
