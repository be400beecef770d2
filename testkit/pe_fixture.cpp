/*
 * Builds a small Windows executable with the mingw-w64 tools, and writes and reads ICO files.
 * build_pe_fixture writes a C source, optionally compiles a resource script (the version, manifest
 * and RCDATA block, and an icon made by build_ico) with windres, and links everything with gcc;
 * both tools run in the target folder so relative names resolve. build_ico and read_ico share one
 * layout: a 6-byte header, 16-byte entries, then the images.
 */
#include "testkit/pe_fixture.h"

#include <stdexcept>

#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace testkit {
namespace {

constexpr const char* kProgram = R"(#include <stdio.h>
int main(void) { puts("fixture"); return 0; }
)";

constexpr const char* kResources = R"(#include <winver.h>
LANGUAGE 9, 1
1 VERSIONINFO
FILEVERSION 1, 2, 3, 4
PRODUCTVERSION 1, 2, 3, 4
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_APP
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "ProductName", "Fixture Game"
      VALUE "FileVersion", "1.2.3.4"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
1 24 { "<?xml version=""1.0"" encoding=""UTF-8"" standalone=""yes""?><assembly xmlns=""urn:schemas-microsoft-com:asm.v1"" manifestVersion=""1.0""/>" }
FIXTURE RCDATA { "a named resource" }
LANGUAGE 7, 1
2 RCDATA { "eine Ressource" }
)";

// The script names old.ico relatively, so windres must run in the folder where that file is
// written.
constexpr const char* kIcon = R"(LANGUAGE 9, 1
1 ICON "old.ico"
)";

void write_text(const std::filesystem::path& path, std::string_view text) {
  write_file(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void check(const RunResult& r, const std::string& step) {
  if (!r.ok()) throw std::runtime_error(step + " failed: " + r.out + r.err);
}

}  // namespace

std::filesystem::path build_pe_fixture(const std::filesystem::path& dir, const PeFixtureOptions& options) {
  std::filesystem::create_directories(dir);
  write_text(dir / "fixture.c", kProgram);
  std::vector<std::string> link{kMingwGcc, "-O1", "-o", "fixture.exe", "fixture.c"};
  std::string rc;
  if (options.resources) rc += kResources;
  if (options.icon) {
    // The icon data is 40 bytes of 0x5A; it only has to be embedded, not decoded.
    IcoImage old{.width = 32, .height = 32, .data = Bytes(40, 0x5A)};
    write_file(dir / "old.ico", build_ico({old}));
    rc += kIcon;
  }
  // windres runs only when some resource was asked for, and its object file joins the link.
  if (!rc.empty()) {
    write_text(dir / "fixture.rc", rc);
    check(run({kMingwWindres, "fixture.rc", "-O", "coff", "-o", "fixture.res.o"}, {.cwd = dir}), "windres");
    link.push_back("fixture.res.o");
  }
  if (options.stripped) {
    // -s strips symbols and the linker flag drops the relocation section, so .rsrc ends up the
    // last section.
    link.push_back("-s");
    link.push_back("-Wl,--disable-reloc-section");
  }
  check(run(link, {.cwd = dir}), "mingw gcc");
  return dir / "fixture.exe";
}

Bytes build_ico(const std::vector<IcoImage>& images, uint16_t type) {
  ByteWriter w;
  w.u16(0).u16(type).u16(uint16_t(images.size()));
  // Image data starts after the header and entries: with two images at 6 + 32 = 38, each next
  // offset advancing by the previous data size.
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (const IcoImage& img : images) {
    w.u8(img.width).u8(img.height).u8(img.colours).u8(img.reserved).u16(img.planes).u16(img.bits);
    w.u32(uint32_t(img.data.size())).u32(offset);
    offset += uint32_t(img.data.size());
  }
  for (const IcoImage& img : images) w.bytes(img.data);
  return w.take();
}

std::vector<IcoImage> read_ico(std::span<const uint8_t> ico) {
  ByteReader r(ico);
  // Skips the reserved and type fields; the type is not returned.
  r.skip(4);
  std::vector<IcoImage> images(r.u16());
  for (IcoImage& img : images) {
    img.width = r.u8();
    img.height = r.u8();
    img.colours = r.u8();
    img.reserved = r.u8();
    img.planes = r.u16();
    img.bits = r.u16();
    uint32_t size = r.u32(), offset = r.u32();
    // A second reader seeks to each image's data, so the entry reader keeps its place.
    ByteReader data(ico);
    data.seek(offset);
    auto bytes = data.bytes(size);
    img.data.assign(bytes.begin(), bytes.end());
  }
  return images;
}

}  // namespace testkit
