/*
 * Checks the user-facing text for byte sizes, port errors and I/O errors. format_size picks KB, MB
 * or GB from the unrounded byte count and only then rounds, which is why a count just under a unit
 * boundary shows as 1000 of the smaller unit. Each PortError variant has a fixed index (OpenApk 0
 * through Io 8) and its own message wording. PortError::from_zip keeps zip I/O failures as the Io
 * variant and wraps every other zip failure in the OpenApk wording. An IoError has an OS code only
 * when it is built from errno or an error_code.
 */
#include "base/port_error.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/zip.h"

namespace dizoda {
namespace {

TEST(FormatSize, RoundsInTheUnitChosenBeforeRounding) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 KB"},
      {499, "0 KB"},
      {500, "0 KB"},  // exact half goes to the even digit
      {1'500, "2 KB"},
      {2'500, "2 KB"},
      {999'499, "999 KB"},
      {999'999, "1000 KB"},
      {1'000'000, "1 MB"},
      {67'108'864, "67 MB"},
      {2'500'000, "2 MB"},
      {999'999'999, "1000 MB"},
      {1'000'000'000, "1.0 GB"},
      {1'050'000'000, "1.1 GB"},  // 1.05 is just above the half as a double
      {1'250'000'000, "1.2 GB"},  // 1.25 is exact: ties to even
      {12'345'678'901, "12.3 GB"},
      {UINT64_MAX, "18446744073.7 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

// Both Io cases share index 8, but only the errno-built one gets the "(os error N)" suffix.
// NotEnoughSpace formats both of its counts through format_size, so 67,108,864 becomes "67 MB" and
// 999,999 becomes "1000 KB".
TEST(PortError, DisplayTextOfEveryVariant) {
  struct Case {
    PortError error;
    size_t index;
    std::string text;
  };
  const Case cases[] = {
      {PortError::OpenApk{"it has no AndroidManifest.xml"}, 0,
       "This file could not be opened as an APK (it has no AndroidManifest.xml)."},
      {PortError::Unsupported{"WBY import: manifest too large"}, 1, "WBY import: manifest too large"},
      {PortError::Invalid{"Unsafe APK asset path: assets/a/../b"}, 2, "Unsafe APK asset path: assets/a/../b"},
      {PortError::ReadBinary{"Invalid ELF game binary."}, 3,
       "The game binary in this APK could not be read: Invalid ELF game binary."},
      {PortError::AlreadyExists{"C:\\Games\\NHB Lantern Quarter PC"}, 4,
       "C:\\Games\\NHB Lantern Quarter PC already exists. Choose another folder or remove it first."},
      {PortError::NotEnoughSpace{67'108'864, 999'999}, 5,
       "Not enough free space: the game needs 67 MB and the drive has 1000 KB."},
      {PortError::NoBundledGame{}, 6,
       "This copy of the Dizoda was built without the game. Download the Dizoda from the releases page, or build "
       "the game first (see README.md)."},
      {PortError::Cancelled{}, 7, "Cancelled."},
      {PortError::Io{IoError::from_errno(ENOENT)}, 8, "No such file or directory (os error 2)"},
      {PortError::Io{IoError::message("Invalid checksum")}, 8, "Invalid checksum"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.index(), c.index) << c.text;
    EXPECT_EQ(c.error.message(), c.text);
  }
}

// Byte 0xFF cannot start a UTF-8 sequence, so it becomes U+FFFD, which is encoded as EF BF BD, and
// the rest of the path is kept unchanged.
TEST(PortError, PathThatIsNotUnicodeIsShownWithReplacementCharacters) {
  const PortError e = PortError::AlreadyExists{std::filesystem::path("/tmp/bad\xFF" "name")};
  EXPECT_EQ(e.message(), "/tmp/bad\xEF\xBF\xBDname already exists. Choose another folder or remove it first.");
}

// os_code returns the errno value for system errors and nullopt for errors built from a plain
// message.
TEST(IoError, SystemErrorsCarryTheirCode) {
  EXPECT_EQ(IoError::from_errno(EACCES).text(), "Permission denied (os error 13)");
  EXPECT_EQ(IoError::from_errno(EACCES).os_code(), EACCES);
  EXPECT_EQ(IoError::from_error_code(std::make_error_code(std::errc::no_space_on_device)).text(),
            "No space left on device (os error 28)");
  EXPECT_EQ(IoError::message("Invalid checksum").os_code(), std::nullopt);
}

// Only ZipError::io becomes Io (index 8). Invalid, unsupported, not-found and compression failures
// all become OpenApk (index 0), and the zip detail goes inside the parentheses.
TEST(PortError, FromZipKeepsIoFailuresAndDescribesTheRest) {
  struct Case {
    ZipError zip;
    size_t index;
    std::string text;
  };
  const Case cases[] = {
      {ZipError::io(IoError::message("Invalid checksum")), 8, "Invalid checksum"},
      {ZipError::io(IoError::from_errno(EIO)), 8, "Input/output error (os error 5)"},
      {ZipError::invalid("Could not find EOCD"), 0,
       "This file could not be opened as an APK (invalid Zip archive: Could not find EOCD)."},
      {ZipError::unsupported("Multi-disk ZIP files are not supported"), 0,
       "This file could not be opened as an APK (unsupported Zip archive: Multi-disk ZIP files are not supported)."},
      {ZipError::not_found(), 0, "This file could not be opened as an APK (specified file not found in archive)."},
      {ZipError::compression(14), 0, "This file could not be opened as an APK (compression method not supported: 14)."},
  };
  for (const auto& c : cases) {
    const PortError e = PortError::from_zip(c.zip);
    EXPECT_EQ(e.index(), c.index) << c.text;
    EXPECT_EQ(e.message(), c.text);
  }
  const IoError io = IoError::from_errno(EIO);
  // The wrapped IoError must compare equal to the original, so from_zip keeps the error value
  // itself and not just its text.
  EXPECT_EQ(PortError::from_zip(ZipError::io(io)).get<PortError::Io>()->error, io);
}

}  // namespace
}  // namespace dizoda
