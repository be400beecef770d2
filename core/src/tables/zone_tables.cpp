// population_tables.bin and navigation_tables.bin. The library keeps none of
// it as data: the zone manager's initialisers call a constructor or a setter
// once per entry with constant arguments, which the tracer recovers.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tables/table_file.h"
#include "tables/traced_call.h"
#include "tables/writers.h"

namespace dizoda {

namespace {

// The three traced initialisers: DEFINE_POP_PROFILES gives the profiles, SETUP_DEFAULT_POPULATION
// gives the population zones, and SETUP_DEFAULT_ZONES gives both the navigation and the island
// zones.
constexpr std::string_view DEFINE_POP_PROFILES = "_ZN12cZoneManager17DefinePopProfilesEv";
constexpr std::string_view SETUP_DEFAULT_POPULATION = "_ZN12cZoneManager22SetupDefaultPopulationEv";
constexpr std::string_view SETUP_DEFAULT_ZONES = "_ZN12cZoneManager17SetupDefaultZonesEv";
// These are callee prefixes, not full names: a traced call counts when its callee name starts with
// one of them, so every name sharing the prefix is accepted.
constexpr std::string_view PROFILE_CONSTRUCTOR = "_ZN17PopulationProfileC";
constexpr std::string_view SET_POPULATION_ZONE = "_ZNK8ZoneImpl17SetPopulationZone";
constexpr std::string_view SET_NAV_ZONE = "_ZNK8ZoneImpl10SetNavZone";
constexpr std::string_view SET_ISLAND_ZONE = "_ZNK8ZoneImpl13SetIslandZone";

// Profiles lie 20 bytes apart from the start of the traced manager (`this`).
constexpr Int128 PROFILE_STRIDE = 20;
// A name is read through a 16-byte window, but only names of 1 to 8 bytes are accepted, and each
// is written zero-padded to exactly 8 bytes.
constexpr size_t ZONE_NAME_WINDOW = 16;
constexpr size_t ZONE_NAME_FIELD = 8;

constexpr std::string_view PROFILE_ARGUMENTS = "Could not resolve population profile arguments.";
constexpr std::string_view ZONE_ARGUMENTS = "Could not resolve population zone arguments.";
constexpr std::string_view ZONE_LAYOUT = "Unsupported population zone layout.";
constexpr std::string_view NAV_NAME = "Could not resolve navigation zone name.";

using Profile = std::array<int32_t, 12>;

// One SetPopulationZone call: x3 is stored as an index into the profile list instead of as an
// address.
struct PopulationZone {
  std::string name;
  std::array<int32_t, 8> values;  // x2, profile index, x4 .. x7, two stack arguments
};

// One SetNavZone call, with field widths matching its output record: an 8-byte name, then u16, u8
// and u8.
struct NavigationZone {
  std::string name;
  uint16_t speed;
  uint8_t lanes;
  uint8_t flag;
};

// One SetIslandZone call; island is checked to 0..255 but written as an i32.
struct IslandZone {
  std::string name;
  int32_t island;
};

// Builds an unexpected holding the error text, which converts to any of this file's std::expected
// result types.
std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

// The NUL-terminated name at `address`, read as a 16-byte window that must lie
// in one file-backed segment: the bytes before the first NUL, or all 16.
std::expected<std::string, std::string> read_zone_name(const GameElf& elf, uint64_t address) {
  auto window = read_virtual(elf, address, ZONE_NAME_WINDOW);
  if (!window) return std::unexpected(window.error());
  // If the window has no NUL, the result is all 16 bytes, which valid_zone_name then rejects as
  // longer than 8.
  return std::string(window->begin(), std::find(window->begin(), window->end(), uint8_t{0}));
}

bool valid_zone_name(const std::string& name) { return !name.empty() && name.size() <= ZONE_NAME_FIELD; }

// Writes exactly 8 bytes, e.g. a 5-byte name followed by 3 zero bytes; callers have already
// limited the name to 8 bytes.
void put_zone_name(TableBuilder& out, const std::string& name) {
  out.bytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
  for (size_t i = name.size(); i < ZONE_NAME_FIELD; ++i) out.u8(0);
}

// Twelve byte-sized arguments: x1 .. x7, then five stack slots.
std::expected<Profile, std::string> read_profile(const CallRecord& call) {
  if (!call.known_register("sp")) return fail(PROFILE_ARGUMENTS);
  Profile profile{};
  for (int i = 0; i < 12; ++i) {
    // For i = 0..6 this reads x1..x7; for i = 7..11 it reads stack slots 0..4, at sp up to sp +
    // 32.
    auto value = i < 7 ? call.known_register("x" + std::to_string(i + 1)) : stack_argument(call, i - 7);
    // Each argument must be Known and in 0..255. One bad argument fails the whole table; the
    // profile is not skipped.
    if (!in_range(value, 0, 255)) return fail(PROFILE_ARGUMENTS);
    profile[i] = static_cast<int32_t>(*value);
  }
  return profile;
}

std::expected<std::vector<Profile>, std::string> read_profiles(const GameElf& elf) {
  auto calls = trace_initializer(elf, DEFINE_POP_PROFILES);
  if (!calls) return std::unexpected(calls.error());
  std::vector<Profile> profiles;
  for (const CallRecord& call : *calls) {
    // Profiles keep their trace order, and population zones use that order for their index.
    if (!call.callee.starts_with(PROFILE_CONSTRUCTOR)) continue;
    auto profile = read_profile(call);
    if (!profile) return std::unexpected(profile.error());
    profiles.push_back(*profile);
  }
  if (profiles.empty()) return fail("No population profiles found.");
  return profiles;
}

std::expected<PopulationZone, std::string> read_population_zone(const GameElf& elf, const CallRecord& call,
                                                                size_t profile_count) {
  auto name_address = call.known_register("x1");
  auto profile_address = call.known_register("x3");
  // A call with no recorded registers, or with x1 or x3 not Known, is an argument error.
  if (call.registers.empty() || !name_address || !profile_address) return fail(ZONE_ARGUMENTS);
  auto name_at = as_u64(*name_address);
  if (!name_at) return fail(ZONE_LAYOUT);
  auto name = read_zone_name(elf, *name_at);
  if (!name) return std::unexpected(name.error());

  // Which profile x3 points at, rounding down for addresses below `this`.
  const Int128 offset = add_wrapping(*profile_address, -TRACE_THIS_SEED);
  // C++ division truncates toward zero, so a negative remainder is folded back. For example,
  // offset -5 gives index 0 with remainder -5, which becomes index -1 with remainder 15, the floor
  // result.
  Int128 index = offset / PROFILE_STRIDE;
  Int128 remainder = offset % PROFILE_STRIDE;
  if (remainder < 0) {
    remainder += PROFILE_STRIDE;
    index -= 1;
  }
  if (!call.known_register("sp")) return fail(ZONE_LAYOUT);

  const std::array<std::optional<Int128>, 8> values = {
      call.known_register("x2"), index, call.known_register("x4"), call.known_register("x5"),
      call.known_register("x6"), call.known_register("x7"), stack_argument(call, 0), stack_argument(call, 1)};
  const bool all_known = std::all_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
  // Only a name of 1..8 bytes is accepted, and x3 must point exactly at an existing profile: with
  // 4 profiles, the offsets 0, 20, 40 or 60. All eight values must also be Known.
  if (!valid_zone_name(*name) || remainder != 0 || index < 0 || index >= static_cast<Int128>(profile_count) ||
      !all_known)
    return fail(ZONE_LAYOUT);

  PopulationZone zone{*name, {}};
  for (size_t i = 0; i < values.size(); ++i) {
    // Any value outside the i32 range fails the table with fit_i32's own error.
    auto narrowed = fit_i32(*values[i]);
    if (!narrowed) return std::unexpected(narrowed.error());
    zone.values[i] = *narrowed;
  }
  return zone;
}

std::expected<std::vector<PopulationZone>, std::string> read_population_zones(const GameElf& elf,
                                                                              size_t profile_count) {
  auto calls = trace_initializer(elf, SETUP_DEFAULT_POPULATION);
  if (!calls) return std::unexpected(calls.error());
  std::vector<PopulationZone> zones;
  for (const CallRecord& call : *calls) {
    if (!call.callee.starts_with(SET_POPULATION_ZONE)) continue;
    auto zone = read_population_zone(elf, call, profile_count);
    if (!zone) return std::unexpected(zone.error());
    zones.push_back(std::move(*zone));
  }
  // An initialiser with no matching calls fails the table instead of producing an empty one.
  if (zones.empty()) return fail("No population zones found.");
  return zones;
}

// The name argument of a navigation or island zone.
std::expected<std::string, std::string> read_navigation_name(const GameElf& elf, const CallRecord& call) {
  auto name_address = call.known_register("x1");
  // as_u64 is applied only when x1 is Known; otherwise name_at stays empty and the name error is
  // returned.
  auto name_at = name_address ? as_u64(*name_address) : std::nullopt;
  if (call.registers.empty() || !name_at) return fail(NAV_NAME);
  auto name = read_zone_name(elf, *name_at);
  if (!name) return std::unexpected(name.error());
  if (!valid_zone_name(*name)) return fail("Unsupported navigation zone name.");
  return name;
}

}  // namespace

// Profiles are read first, because each zone's profile index is range-checked against their count.
TableBytes write_population_tables(const GameElf& elf) {
  auto profiles = read_profiles(elf);
  if (!profiles) return std::unexpected(profiles.error());
  auto zones = read_population_zones(elf, profiles->size());
  if (!zones) return std::unexpected(zones.error());

  TableBuilder out("ZOQZONE1");
  // Layout: magic, zone count, profile count, then 40-byte zone records (an 8-byte name and eight
  // i32), then 48-byte profile records (twelve i32).
  out.u32(static_cast<uint32_t>(zones->size())).u32(static_cast<uint32_t>(profiles->size()));
  for (const PopulationZone& zone : *zones) {
    put_zone_name(out, zone.name);
    for (int32_t v : zone.values) out.i32(v);
  }
  for (const Profile& profile : *profiles)
    for (int32_t v : profile) out.i32(v);
  return out.take();
}

TableBytes write_navigation_tables(const GameElf& elf) {
  auto calls = trace_initializer(elf, SETUP_DEFAULT_ZONES);
  if (!calls) return std::unexpected(calls.error());
  std::vector<NavigationZone> navigation;
  std::vector<IslandZone> islands;
  for (const CallRecord& call : *calls) {
    // Both kinds come from one trace, so their order within each list is the trace order; other
    // callees are skipped.
    const bool is_navigation = call.callee.starts_with(SET_NAV_ZONE);
    if (!is_navigation && !call.callee.starts_with(SET_ISLAND_ZONE)) continue;
    auto name = read_navigation_name(elf, call);
    if (!name) return std::unexpected(name.error());
    if (!is_navigation) {
      auto island = call.known_register("x2");
      if (!in_range(island, 0, 255)) return fail("Unsupported island zone arguments.");
      islands.push_back({std::move(*name), static_cast<int32_t>(*island)});
      continue;
    }
    // The fields are unsigned: a negative value would be cut to a wrong one.
    auto speed = call.known_register("x2");
    auto lanes = call.known_register("x3");
    auto flag = call.known_register("x4");
    // Only lanes 0..3 and flag 0..1 are accepted; both ranges fit their u8 fields.
    if (!in_range(speed, 0, 65535) || !in_range(lanes, 0, 3) || !in_range(flag, 0, 1))
      return fail("Unsupported navigation zone arguments.");
    navigation.push_back({std::move(*name), static_cast<uint16_t>(*speed), static_cast<uint8_t>(*lanes),
                          static_cast<uint8_t>(*flag)});
  }
  // Both lists must be non-empty; if either is empty, the whole table fails.
  if (navigation.empty() || islands.empty()) return fail("No navigation or island zones found.");

  // Layout: magic, navigation count, island count, then 12-byte navigation records (name, u16, u8,
  // u8), then 12-byte island records (name, i32).
  TableBuilder out("ZOQNAV1");
  out.u32(static_cast<uint32_t>(navigation.size())).u32(static_cast<uint32_t>(islands.size()));
  for (const NavigationZone& zone : navigation) {
    put_zone_name(out, zone.name);
    out.u16(zone.speed).u8(zone.lanes).u8(zone.flag);
  }
  for (const IslandZone& zone : islands) {
    put_zone_name(out, zone.name);
    out.i32(zone.island);
  }
  return out.take();
}

}  // namespace dizoda
