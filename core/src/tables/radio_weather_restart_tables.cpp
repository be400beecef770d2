// radio_tables.bin and weather_tables.bin from fixed addresses of the
// supported build; restart_tables.bin from the calls of the script's
// restart-point initialiser.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/table_file.h"
#include "tables/traced_call.h"
#include "tables/writers.h"

namespace dizoda {

namespace {

// Counts and fixed addresses of the one supported build. The radio table reads 11 station bytes,
// three arrays of 11 words (44 bytes each), 10 level bytes and 33 file names of 40 bytes (1320
// bytes).
constexpr size_t RADIO_STATIONS = 11;
constexpr size_t RADIO_FILES = 33;
constexpr size_t RADIO_FILE_NAME_SIZE = 40;
constexpr uint64_t RADIO_STATION_BYTES = 0x484732;
constexpr std::array<uint64_t, 3> RADIO_STATION_WORDS = {0x484740, 0x48476C, 0x484798};
constexpr uint64_t RADIO_LEVELS = 0x484728;
constexpr size_t RADIO_LEVEL_COUNT = 10;
constexpr uint64_t RADIO_FILE_NAMES = 0x480B64;

// Both weather blocks are copied unchanged, and 0x48702C + 64 = 0x48706C, so the two ranges sit
// side by side.
constexpr uint64_t WEATHER_TRANSITIONS = 0x48702C;
constexpr size_t WEATHER_TRANSITION_SIZE = 64;
constexpr uint64_t WEATHER_THUNDER = 0x48706C;
constexpr size_t WEATHER_THUNDER_SIZE = 20;

// Restart points come from tracing this initialiser's calls. Only calls whose callee contains one
// of the two names below count, and exactly 5 hospital and 12 police points must be found.
constexpr std::string_view DEFINE_RESTART_POINTS = "_ZN11CScriptMain19DefineRestartPointsEv";
constexpr std::string_view ADD_HOSPITAL = "AddHospitalRestartPoint";
constexpr std::string_view ADD_POLICE = "AddPoliceRestartPoint";
constexpr size_t HOSPITAL_POINTS = 5;
constexpr size_t POLICE_POINTS = 12;

constexpr std::string_view RESTART_COORDINATES = "Could not resolve restart coordinates.";

// x, y, z, heading as the game reads one RestartTables::Point.
struct RestartPoint {
  // Each point is written as 16 bytes in this field order; only z is signed, after fit_i32 narrows
  // it.
  uint32_t x;
  uint32_t y;
  int32_t z;
  uint32_t heading;
};

// Builds the value byte by byte, so the host's byte order does not matter: bytes 01 02 03 04 give
// 0x04030201.
uint32_t word_at(std::span<const uint8_t> bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[offset + i]} << (8 * i);
  return v;
}

// x1 points at the position: x and y as one 8-byte value, z in the slot after it.
std::expected<RestartPoint, std::string> read_restart_point(const CallRecord& call) {
  // Without a known pointer in x1, none of the coordinates can be looked up.
  auto position = call.known_register("x1");
  if (!position) return std::unexpected(std::string(RESTART_COORDINATES));
  auto xy = call.known_memory(*position);
  auto z = call.known_memory(add_wrapping(*position, 8));
  auto heading = call.known_register("x2");
  // xy and heading are checked against their field bounds here, while z only needs to be known
  // because fit_i32 checks its range next. Every failure gives the same coordinate text.
  if (!in_range(xy, 0, UINT64_MAX) || !z || !in_range(heading, 0, UINT32_MAX))
    return std::unexpected(std::string(RESTART_COORDINATES));
  auto z32 = fit_i32(*z);
  if (!z32) return std::unexpected(z32.error());
  // The low half of the 8-byte value is x and the high half is y, so 0x0000000200000001 gives x =
  // 1 and y = 2.
  const auto pair = static_cast<uint64_t>(*xy);
  return RestartPoint{static_cast<uint32_t>(pair), static_cast<uint32_t>(pair >> 32), *z32,
                      static_cast<uint32_t>(*heading)};
}

// Points are written in vector order, which is the order of the traced calls.
void put_points(TableBuilder& out, const std::vector<RestartPoint>& points) {
  for (const RestartPoint& p : points) out.u32(p.x).u32(p.y).i32(p.z).u32(p.heading);
}

}  // namespace

TableBytes write_radio_tables(const GameElf& elf) {
  auto station_bytes = read_fixed(elf, RADIO_STATION_BYTES, RADIO_STATIONS);
  if (!station_bytes) return std::unexpected(station_bytes.error());
  // These spans view the library bytes directly; nothing is copied until the bytes reach the
  // builder.
  std::array<std::span<const uint8_t>, RADIO_STATION_WORDS.size()> station_words;
  for (size_t i = 0; i < station_words.size(); ++i) {
    auto words = read_fixed(elf, RADIO_STATION_WORDS[i], 4 * RADIO_STATIONS);
    if (!words) return std::unexpected(words.error());
    station_words[i] = *words;
  }
  auto levels = read_fixed(elf, RADIO_LEVELS, RADIO_LEVEL_COUNT);
  if (!levels) return std::unexpected(levels.error());
  auto file_names = read_fixed(elf, RADIO_FILE_NAMES, RADIO_FILES * RADIO_FILE_NAME_SIZE);
  if (!file_names) return std::unexpected(file_names.error());

  // Layout: the 7-character magic padded to 8 bytes, the station and file counts, the 10 level
  // bytes, then 16 bytes per station, then the 1320 name bytes.
  TableBuilder out("ZOQRAD2");
  out.u32(RADIO_STATIONS).u32(RADIO_FILES).bytes(*levels);
  for (size_t i = 0; i < RADIO_STATIONS; ++i) {
    // The station's byte is widened to u32 and followed by its word from each of the three arrays.
    out.u32((*station_bytes)[i]);
    for (const auto& words : station_words) out.u32(word_at(words, 4 * i));
  }
  out.bytes(*file_names);
  return out.take();
}

TableBytes write_weather_tables(const GameElf& elf) {
  auto transitions = read_fixed(elf, WEATHER_TRANSITIONS, WEATHER_TRANSITION_SIZE);
  if (!transitions) return std::unexpected(transitions.error());
  auto thunder = read_fixed(elf, WEATHER_THUNDER, WEATHER_THUNDER_SIZE);
  if (!thunder) return std::unexpected(thunder.error());
  TableBuilder out("ZOQWTHR1");
  out.bytes(*transitions).bytes(*thunder);
  return out.take();
}

TableBytes write_restart_tables(const GameElf& elf) {
  auto calls = trace_initializer(elf, DEFINE_RESTART_POINTS);
  if (!calls) return std::unexpected(calls.error());
  std::vector<RestartPoint> hospital;
  std::vector<RestartPoint> police;
  for (const CallRecord& call : *calls) {
    // Substring tests, so mangled names match; a name with both is a hospital.
    std::vector<RestartPoint>* list = call.callee.find(ADD_HOSPITAL) != std::string::npos ? &hospital
                                      : call.callee.find(ADD_POLICE) != std::string::npos ? &police
                                                                                          : nullptr;
    // Calls to any other function are skipped.
    if (!list) continue;
    auto point = read_restart_point(call);
    if (!point) return std::unexpected(point.error());
    list->push_back(*point);
  }
  // The counts are checked only after every call is seen, so an extra point fails just as a
  // missing one does.
  if (hospital.size() != HOSPITAL_POINTS || police.size() != POLICE_POINTS)
    return std::unexpected(std::string("Unexpected hospital or police restart point count."));

  TableBuilder out("ZOQRESP2");
  // The counts written are the constants, which equal the list sizes once the check above has
  // passed.
  out.u32(HOSPITAL_POINTS).u32(POLICE_POINTS);
  put_points(out, hospital);
  put_points(out, police);
  return out.take();
}

}  // namespace dizoda
