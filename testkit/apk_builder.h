// Builds APK archives for tests on the ZIP writer. ApkBuilder::game() is the
// game's package as the Dizoda accepts it: a binary manifest with the right
// package and version first, the three required assets, and a stand-in game
// library; tests then change, add or remove entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/zip_writer.h"

namespace testkit {

inline constexpr std::string_view kTestGamePackage = "com.brightforgegames.nhbzoq";
inline constexpr std::string_view kTestGameVersion = "4.4.243";
inline constexpr std::string_view kTestGameLibrary = "lib/arm64-v8a/libGame.so";

class ApkBuilder {
 public:
  static ApkBuilder game();

  // AndroidManifest.xml with these bytes (binary or text), deflated, kept in
  // the place of the present one or put first.
  ApkBuilder& manifest(Bytes bytes);
  ApkBuilder& manifest_of(std::optional<std::string> package, std::optional<std::string> version_name);
  // "assets/" + path; stored unless `deflate`.
  ApkBuilder& asset(const std::string& path, std::string_view data, bool deflate = false);
  ApkBuilder& library(Bytes bytes);  // the game library entry, replaced or added
  ApkBuilder& add(ZipEntrySpec spec);  // any entry, appended
  ApkBuilder& remove(std::string_view name);  // every entry with this stored name

  // The entries, in order, for changes the helpers above do not cover.
  std::vector<ZipEntrySpec>& entries() { return entries_; }

  ZipOutput build() const;
  Bytes bytes() const { return build().bytes; }

 private:
  ZipEntrySpec* find(std::string_view name);
  std::vector<ZipEntrySpec> entries_;
};

}  // namespace testkit
