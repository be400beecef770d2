// PortError: the one error of the Dizoda's long operations (APK checks,
// conversion, sibling import, port job); the user sees only message().
//   PortError{PortError::OpenApk{text}} ... PortError{PortError::Io{IoError}} (nine variants, in order)
//   error.message() -> display text; error.is<V>(), error.get<V>() -> const V* or null; error.index()
//   PortError::from_zip(ZipError) -> Io for the reader's I/O failures, else OpenApk{description}
//   format_size(bytes) -> "67 MB", "1000 KB", "12.3 GB"
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "base/io_error.h"

namespace dizoda {

class ZipError;

class PortError {
 public:
  struct OpenApk { std::string text; };
  struct Unsupported { std::string text; };
  struct Invalid { std::string text; };
  struct ReadBinary { std::string text; };
  struct AlreadyExists { std::filesystem::path path; };
  struct NotEnoughSpace { uint64_t need = 0; uint64_t free = 0; };
  struct NoBundledGame {};
  struct Cancelled {};
  struct Io { IoError error; };

  using Value = std::variant<OpenApk, Unsupported, Invalid, ReadBinary, AlreadyExists, NotEnoughSpace,
                             NoBundledGame, Cancelled, Io>;

  template <class V>
    requires std::is_constructible_v<Value, V&&>
  PortError(V&& v) : value_(std::forward<V>(v)) {}  // NOLINT: implicit, so each variant converts

  static PortError from_zip(const ZipError& error);

  // The display text: the "dizoda://failed" payload and the inspection commands' error.
  std::string message() const;

  const Value& value() const { return value_; }
  size_t index() const { return value_.index(); }
  template <class V> bool is() const { return std::holds_alternative<V>(value_); }
  template <class V> const V* get() const { return std::get_if<V>(&value_); }

 private:
  Value value_;
};

// A byte count in decimal units: whole KB below 1,000,000, whole MB below
// 1,000,000,000, else GB with one decimal; ties round to even.
std::string format_size(uint64_t bytes);

}  // namespace dizoda
