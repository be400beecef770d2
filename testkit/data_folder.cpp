/*
 * Collects the pieces of a synthetic data folder in memory and puts them on disk only when write()
 * is called. Each builder method stores into a path-keyed map or the archive writer and returns
 * the folder, so calls can be chained. write() creates the data folder, writes the loose files,
 * runs each generated writer, and finally writes the archive unless without_wad() was called.
 */
#include "testkit/data_folder.h"

namespace testkit {

namespace {

// Reads the text's characters as bytes without copying, so the text overloads reuse the byte
// overloads; the span is valid only as long as the text is.
std::span<const uint8_t> as_bytes(std::string_view text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

DataFolder::DataFolder() : root_("zoq-data"), data_(root_ / "data") {}

DataFolder& DataFolder::loose(std::string_view rel, std::span<const uint8_t> bytes) {
  // The bytes are copied here, so the caller's buffer does not need to outlive the call.
  loose_[std::string(rel)] = Bytes(bytes.begin(), bytes.end());
  return *this;
}

DataFolder& DataFolder::loose(std::string_view rel, std::string_view text) { return loose(rel, as_bytes(text)); }

DataFolder& DataFolder::wad_entry(std::string_view name, std::span<const uint8_t> bytes) {
  wad_.add(name, bytes);
  return *this;
}

DataFolder& DataFolder::wad_entry(std::string_view name, std::string_view text) {
  return wad_entry(name, as_bytes(text));
}

DataFolder& DataFolder::generated(std::string_view rel, std::function<void(const std::filesystem::path&)> writer) {
  generated_[std::string(rel)] = std::move(writer);
  return *this;
}

DataFolder& DataFolder::without_wad() {
  with_wad_ = false;
  return *this;
}

const std::filesystem::path& DataFolder::write() {
  std::filesystem::create_directories(data_);
  for (const auto& [rel, bytes] : loose_) write_file(data_ / rel, bytes);
  for (const auto& [rel, writer] : generated_) {
    // A generated writer gets only its target path, so that path's parent folders are created
    // before the writer runs.
    std::filesystem::create_directories((data_ / rel).parent_path());
    writer(data_ / rel);
  }
  if (with_wad_) wad_.write(data_);
  return data_;
}

}  // namespace testkit
