// Reading the sibling game's files in place: data_main.wad, stored inside its
// APK and scrambled byte by byte, with its hashed file index, and the model
// archive models/nhb3.img with its table models/nhb3.dir. Nothing is
// extracted: every read is one bounded range of the APK.
//   open_apk_wad(archive, entry, cancel) -> WbyApk over a stored APK entry (index loaded)
//   open_wad(source, wad_offset, cancel) -> WbyApk over any WadSource (index loaded),
//     e.g. a MemoryWadSource
//   read_apk_range(apk, offset, length, cancel) -> unscrambled bytes of the WAD, at most 32 MiB
//   wad_name_hash(name) -> u32; read_wad_file(apk, name, cancel) -> the whole file
//   read_img_directory(apk, cancel) -> lower-case file name -> WadRange inside the WAD
//   wby_error(message) -> PortError::Unsupported "WBY import: {message}"
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/port_error.h"

namespace dizoda {

class ZipArchive;

// The sibling game's archive key: the byte at an even WAD position is
// stored XORed with the first byte, at an odd position with the second.
inline constexpr std::array<uint8_t, 2> kWadScrambleKey{0x9E, 0x37};

inline constexpr uint64_t kMaxWadRange = 32ull << 20;  // largest single range read
inline constexpr size_t kWadReadPiece = 64u << 10;     // cancel is checked before each piece
inline constexpr uint32_t kMaxWadDirectoryCount = 65536;
inline constexpr uint32_t kMaxWadFileCount = 65536;
inline constexpr uint64_t kImgSector = 2048;

using CancelFlag = std::atomic<bool>;

// The import's failures with a message of their own.
PortError wby_error(std::string_view message);

// A byte range of data_main.wad, counted from the WAD's first byte.
struct WadRange {
  uint64_t offset = 0;
  uint64_t size = 0;
  friend bool operator==(const WadRange&, const WadRange&) = default;
};

// Where the WAD's stored (still scrambled) bytes come from; positions count
// from the WAD's first byte. Reads are positioned, so a source holds no
// file position between calls.
class WadSource {
 public:
  virtual ~WadSource() = default;
  virtual uint64_t size() const = 0;
  // Fills `out` from `offset`; the caller keeps the range inside size().
  virtual std::expected<void, PortError> read(uint64_t offset, std::span<uint8_t> out) const = 0;
};

// The WAD as stored bytes in memory (scrambled, as in the APK).
class MemoryWadSource final : public WadSource {
 public:
  explicit MemoryWadSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  std::expected<void, PortError> read(uint64_t offset, std::span<uint8_t> out) const override;

 private:
  std::vector<uint8_t> bytes_;
};

// The opened sibling APK's WAD. Move-only; dropping it closes the file.
struct WbyApk {
  std::unique_ptr<const WadSource> file;
  uint64_t wad_offset = 0;  // position of the WAD's first byte in the APK file
  uint64_t wad_size = 0;
  std::map<uint32_t, WadRange> index;  // name hash -> range
};

using ImgDirectory = std::map<std::string, WadRange>;

// Undoes (or applies: XOR is its own inverse) the scrambling of bytes that
// lie at WAD position `position` onwards.
void wad_unscramble(std::span<uint8_t> bytes, uint64_t position);

std::expected<std::vector<uint8_t>, PortError> read_apk_range(const WbyApk& apk, uint64_t offset, uint64_t length,
                                                              const CancelFlag& cancel);

// CRC-32 of the ASCII-lower-cased name without the final inversion.
uint32_t wad_name_hash(std::string_view name);

std::expected<void, PortError> load_wad_index(WbyApk& apk, const CancelFlag& cancel);

std::expected<std::vector<uint8_t>, PortError> read_wad_file(const WbyApk& apk, std::string_view name,
                                                             const CancelFlag& cancel);

std::expected<ImgDirectory, PortError> read_img_directory(const WbyApk& apk, const CancelFlag& cancel);

std::expected<WbyApk, PortError> open_wad(std::unique_ptr<const WadSource> source, uint64_t wad_offset,
                                          const CancelFlag& cancel);

// Opens the APK entry `entry` (assets/data_main.wad), which must be stored,
// as the WAD; range reads go through the ZIP reader straight to the file.
std::expected<WbyApk, PortError> open_apk_wad(ZipArchive archive, size_t entry, const CancelFlag& cancel);

}  // namespace dizoda
