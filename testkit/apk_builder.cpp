/*
 * Keeps an ordered list of ZIP entry specs that build() passes in order to a ZipWriter. game()
 * seeds the list with the manifest, a META-INF manifest, four assets and the library. manifest()
 * and library() replace the first entry of their name or add one, the manifest at the front and
 * the library at the back, while add() always appends, so names can repeat, and remove() drops
 * every match.
 */
#include "testkit/apk_builder.h"

#include <algorithm>

#include "testkit/axml_writer.h"

namespace testkit {

ApkBuilder ApkBuilder::game() {
  ApkBuilder apk;
  apk.manifest_of(std::string(kTestGamePackage), std::string(kTestGameVersion));
  apk.add({.name = "META-INF/MANIFEST.MF", .data = to_bytes("Manifest-Version: 1.0\r\n\r\n"), .deflate = true});
  apk.asset("game.pak", "PAK game data");
  apk.asset("rom.wad", "WAD rom data");
  apk.asset("rom.toc", "TOC rom table", true);
  apk.asset("sub/folder/file.bin", std::string(5000, 'f'), true);
  apk.library(to_bytes("\x7f" "ELF stand-in game library"));
  return apk;
}

// Returns the first entry with this name; the pointer is invalidated by any later insertion that
// reallocates entries_.
ZipEntrySpec* ApkBuilder::find(std::string_view name) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const ZipEntrySpec& e) { return e.name == name; });
  return it == entries_.end() ? nullptr : &*it;
}

ApkBuilder& ApkBuilder::manifest(Bytes bytes) {
  ZipEntrySpec spec{.name = "AndroidManifest.xml", .data = std::move(bytes), .deflate = true};
  if (ZipEntrySpec* present = find(spec.name)) {
    *present = std::move(spec);
  } else {
    // Inserting at the front keeps a newly added manifest ahead of every other entry.
    entries_.insert(entries_.begin(), std::move(spec));
  }
  return *this;
}

ApkBuilder& ApkBuilder::manifest_of(std::optional<std::string> package, std::optional<std::string> version_name) {
  return manifest(binary_manifest(std::move(package), std::move(version_name)));
}

ApkBuilder& ApkBuilder::asset(const std::string& path, std::string_view data, bool deflate) {
  return add({.name = "assets/" + path, .data = to_bytes(data), .deflate = deflate});
}

ApkBuilder& ApkBuilder::library(Bytes bytes) {
  ZipEntrySpec spec{.name = std::string(kTestGameLibrary), .data = std::move(bytes), .deflate = true};
  if (ZipEntrySpec* present = find(spec.name)) {
    *present = std::move(spec);
  } else {
    entries_.push_back(std::move(spec));
  }
  return *this;
}

ApkBuilder& ApkBuilder::add(ZipEntrySpec spec) {
  entries_.push_back(std::move(spec));
  return *this;
}

ApkBuilder& ApkBuilder::remove(std::string_view name) {
  std::erase_if(entries_, [&](const ZipEntrySpec& e) { return e.name == name; });
  return *this;
}

ZipOutput ApkBuilder::build() const {
  ZipWriter zip;
  for (const ZipEntrySpec& e : entries_) zip.add(e);
  return zip.build();
}

}  // namespace testkit
