/*
 * Turns PortError values into the sentences shown to the user, choosing the text by the variant's
 * alternative, and maps ZIP reader failures to either an I/O error or an APK that cannot be
 * opened.
 */
#include "base/port_error.h"

#include <fmt/format.h>

#include "base/text.h"
#include "base/zip.h"

namespace dizoda {

namespace {

// Merges the lambdas into one callable whose operator() overloads std::visit chooses from; the
// deduction guide lets it be built without naming the lambdas' types.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string format_size(uint64_t bytes) {
  // fmt rounds the exact value of the double, ties to even.
  const double value = static_cast<double>(bytes);
  // Decimal units: 999,999 bytes gives "1000 KB", 1,500,000 gives "2 MB" (1.5 rounds to even), and
  // 2,340,000,000 gives "2.3 GB".
  if (bytes >= 1'000'000'000) return fmt::format("{:.1f} GB", value / 1e9);
  if (bytes < 1'000'000) return fmt::format("{:.0f} KB", value / 1e3);
  return fmt::format("{:.0f} MB", value / 1e6);
}

PortError PortError::from_zip(const ZipError& error) {
  // A ZIP failure that came from the file system keeps its IoError; any other becomes an APK that
  // cannot be opened.
  if (const IoError* io = error.io_error()) return Io{*io};
  return OpenApk{error.description()};
}

std::string PortError::message() const {
  return std::visit(
      Overloaded{
          [](const OpenApk& e) { return fmt::format("This file could not be opened as an APK ({}).", e.text); },
          [](const Unsupported& e) { return e.text; },
          [](const Invalid& e) { return e.text; },
          [](const ReadBinary& e) { return fmt::format("The game binary in this APK could not be read: {}", e.text); },
          [](const AlreadyExists& e) {
            return fmt::format("{} already exists. Choose another folder or remove it first.",
                               utf8_lossy(e.path.native()));
          },
          [](const NotEnoughSpace& e) {
            return fmt::format("Not enough free space: the game needs {} and the drive has {}.", format_size(e.need),
                               format_size(e.free));
          },
          [](const NoBundledGame&) -> std::string {
            return "This copy of the Dizoda was built without the game. Download the Dizoda from the releases page, "
                   "or build the game first (see README.md).";
          },
          [](const Cancelled&) -> std::string { return "Cancelled."; },
          [](const Io& e) { return e.error.text(); },
      },
      value_);
}

}  // namespace dizoda
