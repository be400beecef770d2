// Real PE executables for tests, built with mingw-w64 (gcc and windres), and
// ICO files with chosen entries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

struct PeFixtureOptions {
  // A version resource, a manifest, a named RCDATA and a German RCDATA.
  bool resources = true;
  // An icon group 1 with icon 1, US English, as a previous stamp would leave.
  bool icon = false;
  // Stripped and without base relocations, so that .rsrc is the last
  // section; otherwise debug sections follow it and a symbol table follows
  // the sections.
  bool stripped = false;
};

// The mingw-w64 tools the fixture is built with.
inline constexpr const char* kMingwGcc = "x86_64-w64-mingw32-gcc";
inline constexpr const char* kMingwWindres = "x86_64-w64-mingw32-windres";
// Builds <dir>/fixture.exe; throws with the tools' output when a step fails.
std::filesystem::path build_pe_fixture(const std::filesystem::path& dir, const PeFixtureOptions& options = {});

struct IcoImage {
  uint8_t width = 16, height = 16, colours = 0, reserved = 0;
  uint16_t planes = 1, bits = 32;
  Bytes data;
};
// An ICO file: the header (type as given), the 16-byte entries, then the
// images in order.
Bytes build_ico(const std::vector<IcoImage>& images, uint16_t type = 1);
// The entries and images of an ICO file (throws when it is malformed).
std::vector<IcoImage> read_ico(std::span<const uint8_t> ico);

}  // namespace testkit
