/*
 * Loads the navigation and population tables and three rectangle files of zones, joins the table
 * entries to the rectangles by zone name, and answers point queries against the result. init
 * clears the manager, reads the two tables, then build fills a separate ZoneManager and moves it
 * into this one only once every step has succeeded. A query turns a 20.12 point into 5-unit cells,
 * checks the geometry's ring of recent hits, and then scans the zones in file order. Population
 * entries are kept once per distinct info-zone name, in one list for day and one for night.
 */
#include "population/zones.h"

#include <algorithm>

#include "engine/datafile.h"
#include "engine/gamefs.h"
#include "engine/le.h"

namespace {

// The header is this 8-byte magic with its NUL, then the navigation count at byte 8 and the island
// count at byte 12. Every record is 12 bytes: an 8-byte name and 4 bytes of values.
constexpr char kNavigationMagic[8] = {'Z', 'O', 'Q', 'N', 'A', 'V', '1', '\0'};
constexpr size_t kNavigationHeader = 16;
constexpr size_t kNavigationRecord = 12;
constexpr size_t kNameField = 8;

// Population type of each of the 12 values of a table profile.
constexpr int kProfileTypes[12] = {1, 10, 0, 3, 5, 19, 7, 11, 12, 8, 15, 18};

// Only type 1 gets a weight, so every other type is 0. This fills every list entry before the
// table's values are applied, and it answers for points that lie in no info zone.
ZoneManager::PopulationInfo makeDefaultPopulation() {
  ZoneManager::PopulationInfo p;
  p.weights[1] = 10;  // ordinary pedestrians only
  p.carMakeup = 5;
  p.pedDensity = 25;
  p.carDensity = 25;
  return p;
}

// A name that fills all 8 bytes has no NUL; storedName stops at the field's end.
std::string nameAt(const uint8_t* p) {
  return ZoneManager::storedName(std::span(reinterpret_cast<const char*>(p), kNameField));
}

// Cell of a 20.12 coordinate: whole units rounded down, then divided by five
// towards zero, so that cell 0 spans nine whole units.
int zoneCell(int32_t v) { return (v >> 12) / 5; }

}  // namespace

// ---- navigation_tables.bin ------------------------------------------------

bool NavigationTables::load(const std::string& path) {
  // Clearing first means a failed read also leaves both vectors empty.
  navigation.clear();
  islands.clear();
  std::vector<uint8_t> bytes;
  if (!Data_ReadAll(path, bytes)) return false;
  return parse(bytes);
}

// Records are parsed into new vectors that replace the members only after the last record passes,
// so a bad record leaves both vectors empty.
bool NavigationTables::parse(std::span<const uint8_t> bytes) {
  navigation.clear();
  islands.clear();
  if (bytes.size() < kNavigationHeader) return false;
  if (!std::equal(std::begin(kNavigationMagic), std::end(kNavigationMagic), bytes.begin())) return false;
  const uint32_t n = le32(bytes.data() + 8);
  const uint32_t m = le32(bytes.data() + 12);
  if (n < 1 || n > kMaxNavigation || m < 1 || m > kMaxIslands) return false;
  // The size must match exactly, so trailing bytes are rejected; for example n = 2 and m = 1 need
  // 16 + 12 × 3 = 52 bytes.
  if (bytes.size() != kNavigationHeader + kNavigationRecord * (size_t{n} + m)) return false;

  std::vector<NavigationSetup> newNavigation(n);
  std::vector<IslandSetup> newIslands(m);
  const uint8_t* p = bytes.data() + kNavigationHeader;
  for (NavigationSetup& setup : newNavigation) {
    // Name in bytes 0..7, a 16-bit text key at 8, affluence at 10, the bleed flag at 11.
    setup = {nameAt(p), le16(p + 8), p[10], p[11]};
    if (setup.name.empty() || setup.affluence > 3 || setup.bleedDisallowed > 1) return false;
    p += kNavigationRecord;
  }
  for (IslandSetup& setup : newIslands) {
    // An island record holds a name and a 32-bit island number at byte 8, which must not exceed
    // 255.
    setup = {nameAt(p), le32(p + 8)};
    if (setup.name.empty() || setup.island > 255) return false;
    p += kNavigationRecord;
  }
  navigation = std::move(newNavigation);
  islands = std::move(newIslands);
  return true;
}

// ---- zone geometry ---------------------------------------------------------

bool ZoneManager::Geometry::load(std::span<const uint8_t> bytes) {
  // Emptying the zones also resets the recent-hit cache, so no index from the previous file
  // survives.
  zones.clear();
  forget();
  if (bytes.size() >= kMaxFileSize) return false;
  // A partial record at the end is ignored; 40 bytes give two records.
  const size_t count = bytes.size() / kRecordSize;
  zones.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes.data() + kRecordSize * i;
    // Edges are signed 16-bit at bytes 8, 10, 12 and 14. The population index stays -1 until
    // indexPopulationNames runs.
    Zone zone{nameAt(p), les16(p + 8), les16(p + 10), les16(p + 12), les16(p + 14), -1};
    // One bad record empties the whole geometry. Equal edges are accepted but cover no cell,
    // because covers needs x1 < cx.
    if (zone.name.empty() || zone.x1 > zone.x2 || zone.y1 > zone.y2) {
      zones.clear();
      return false;
    }
    zones.push_back(std::move(zone));
  }
  return true;
}

// This is const because the cache is mutable; queries on a const geometry update it too.
void ZoneManager::Geometry::forget() const {
  recent.fill(-1);
  nextRecent = kFirstRecentSlot;
}

int ZoneManager::Geometry::at(int32_t x, int32_t y) const {
  const int cx = zoneCell(x);
  const int cy = zoneCell(y);
  const int slots = int(recent.size());
  // Walks back from the slot written last, newest first, and stops on reaching nextRecent, so the
  // other seven slots are checked. Slots 0 and 1 are never written and stay -1.
  for (int slot = (nextRecent + slots - 1) % slots; slot != nextRecent; slot = (slot + slots - 1) % slots) {
    const int32_t index = recent[size_t(slot)];
    // With overlapping zones, a cached zone answers before an earlier zone in file order.
    if (index >= 0 && size_t(index) < zones.size() && zones[size_t(index)].covers(cx, cy)) return index;
  }
  // On a miss, the first zone in file order that covers the cell wins and is cached. nextRecent
  // then steps through 2..7 and wraps from 7 back to 2.
  for (size_t i = 0; i < zones.size(); ++i) {
    if (!zones[i].covers(cx, cy)) continue;
    recent[size_t(nextRecent)] = int32_t(i);
    nextRecent = nextRecent + 1 < slots ? nextRecent + 1 : kFirstRecentSlot;
    return int(i);
  }
  return -1;
}

// ---- loading ---------------------------------------------------------------

bool ZoneManager::init(const std::string& dataDir) {
  // Clearing first means any failure leaves the manager empty.
  clear();
  NavigationTables navigationTables;
  if (!navigationTables.load(dataDir + "/navigation_tables.bin")) return false;
  PopulationTables populationTables;
  if (!populationTables.load(dataDir + "/population_tables.bin")) return false;
  return build(dataDir, navigationTables, populationTables);
}

void ZoneManager::definePopulationProfiles(const PopulationTables& tables) {
  // Profiles are appended in table order, and that position is the profile number setPopulation
  // checks.
  for (const auto& values : tables.profiles) profiles.push_back(profileWeights(values));
}

void ZoneManager::setupDefaultPopulation(const PopulationTables& tables) {
  // This must run before setPopulation, because it sizes both lists and gives each info zone its
  // index.
  indexPopulationNames();
  for (const auto& z : tables.zones) {
    PopulationInfo values;
    values.pedModelList = z.modelList;
    values.carMakeup = z.makeup;
    values.pedDensity = z.pedDensity;
    values.carDensity = z.carDensity;
    values.dressRule = z.dress;
    values.spareFlag = z.flag;
    // Entries with an unknown name, period or profile are dropped. A later entry for the same name
    // and period overwrites an earlier one.
    setPopulation(storedName(z.name), z.period, z.profile, values);
  }
}

bool ZoneManager::build(const std::string& dataDir, const NavigationTables& navigationTables,
                        const PopulationTables& populationTables) {
  // The order is required. The geometries must exist before setupDefaultZones sizes its vectors by
  // them, and the profiles must exist before setPopulation checks profile numbers.
  ZoneManager built;
  if (!built.loadGeometries(dataDir)) return false;
  built.definePopulationProfiles(populationTables);
  built.setupDefaultZones(navigationTables);
  built.setupDefaultPopulation(populationTables);
  *this = std::move(built);
  return true;
}

void ZoneManager::clear() {
  // forget also resets each cache.
  for (Geometry* g : {&navZones, &islandZones, &infoZones}) {
    g->zones.clear();
    g->forget();
  }
  navigation.clear();
  islands.clear();
  profiles.clear();
  population[0].clear();
  population[1].clear();
}

bool ZoneManager::loadGeometries(std::span<const uint8_t> nav, std::span<const uint8_t> island,
                                 std::span<const uint8_t> info) {
  // Stops at the first failure; geometries loaded before it keep their zones.
  return navZones.load(nav) && islandZones.load(island) && infoZones.load(info);
}

bool ZoneManager::loadGeometries(const std::string& dataDir) {
  GameFs fs;
  if (!fs.open(dataDir)) return false;
  std::vector<uint8_t> nav, island, info;
  if (!fs.read("navzones.bin", nav) || !fs.read("islzones.bin", island) || !fs.read("infozones.bin", info))
    return false;
  return loadGeometries(nav, island, info);
}

void ZoneManager::setupDefaultZones(const NavigationTables& tables) {
  // Zones without a matching setup keep the NavigationInfo defaults: text key 143, affluence 0,
  // bleed allowed.
  navigation.assign(navZones.zones.size(), NavigationInfo{});
  for (const NavigationTables::NavigationSetup& setup : tables.navigation) {
    for (size_t i = 0; i < navZones.zones.size(); ++i) {
      // A setup applies to every zone with its name; a later setup with the same name overrides
      // it.
      if (navZones.zones[i].name != setup.name) continue;
      navigation[i] = {setup.textKey, setup.affluence, uint8_t(setup.bleedDisallowed != 0)};
    }
  }
  // Island zones without a matching setup get island 0.
  islands.assign(islandZones.zones.size(), 0);
  for (const NavigationTables::IslandSetup& setup : tables.islands) {
    for (size_t i = 0; i < islandZones.zones.size(); ++i) {
      if (islandZones.zones[i].name == setup.name) islands[i] = uint8_t(setup.island & 0xFF);
    }
  }
}

std::array<int32_t, ZoneManager::kPopulationTypes> ZoneManager::profileWeights(std::span<const int32_t, 12> values) {
  std::array<int32_t, kPopulationTypes> weights{};
  // Each of the 12 values goes to its type in kProfileTypes, masked to 0..127, so 0x85 becomes 5.
  // Types 2, 4, 6, 9, 13, 14, 16 and 17 stay 0.
  for (size_t i = 0; i < values.size(); ++i) weights[size_t(kProfileTypes[i])] = values[i] & 0x7F;
  return weights;
}

std::string ZoneManager::storedName(std::span<const char> field) {
  // Fields longer than 8 bytes are cut at 8.
  const size_t length = std::min(field.size(), kNameField);
  const auto end = std::find(field.begin(), field.begin() + length, '\0');
  return std::string(field.begin(), end);
}

void ZoneManager::indexPopulationNames() {
  std::vector<std::string> names;
  // Rectangles sharing a name share an index in order of first appearance: names A, B, A get 0, 1,
  // 0.
  for (Zone& zone : infoZones.zones) {
    auto found = std::find(names.begin(), names.end(), zone.name);
    zone.populationIndex = int32_t(found - names.begin());
    if (found == names.end()) names.push_back(zone.name);
  }
  population[0].assign(names.size(), defaultPopulation());
  population[1].assign(names.size(), defaultPopulation());
}

void ZoneManager::setPopulation(const std::string& name, int32_t period, int32_t profile,
                                const PopulationInfo& values) {
  // The table's reader admits only periods 0 and 1 and existing profiles.
  if (period < 0 || period > 1 || profile < 0 || size_t(profile) >= profiles.size()) return;
  const auto zone = std::find_if(infoZones.zones.begin(), infoZones.zones.end(),
                                 [&](const Zone& z) { return z.name == name; });
  if (zone == infoZones.zones.end()) return;
  // The entry is shared by every rectangle of that name.
  PopulationInfo& entry = population[period][size_t(zone->populationIndex)];
  entry = values;
  // The profile replaces whatever weights `values` carried.
  std::copy(profiles[size_t(profile)].begin(), profiles[size_t(profile)].end(), entry.weights);
  // Densities are capped at 100 above only.
  entry.pedDensity = std::min(values.pedDensity, 100);
  entry.carDensity = std::min(values.carDensity, 100);
  entry.spareFlag = values.spareFlag & 1;
}

// ---- queries ---------------------------------------------------------------

const ZoneManager::PopulationInfo* ZoneManager::populationAt(int32_t x, int32_t y, bool night) const {
  const int zone = infoZones.at(x, y);
  if (zone < 0) return nullptr;
  const std::vector<PopulationInfo>& list = population[night ? 1 : 0];
  const int32_t index = infoZones.zones[size_t(zone)].populationIndex;
  // Guards against an index that is -1 or past the end of the list.
  if (index < 0 || size_t(index) >= list.size()) return nullptr;
  return &list[size_t(index)];
}

const ZoneManager::PopulationInfo& ZoneManager::populationOrDefault(int32_t x, int32_t y, bool night) const {
  const PopulationInfo* info = populationAt(x, y, night);
  // Points outside every info zone get the shared default profile.
  return info ? *info : defaultPopulation();
}

std::string ZoneManager::populationName(int32_t x, int32_t y) const {
  const int zone = infoZones.at(x, y);
  // An empty name means the point is in no info zone.
  return zone < 0 ? std::string() : infoZones.zones[size_t(zone)].name;
}

const ZoneManager::NavigationInfo* ZoneManager::navigationAt(int32_t x, int32_t y) const {
  const int zone = navZones.at(x, y);
  if (zone < 0 || size_t(zone) >= navigation.size()) return nullptr;
  return &navigation[size_t(zone)];
}

int ZoneManager::textKey(int32_t x, int32_t y) const {
  const NavigationInfo* info = navigationAt(x, y);
  // Gives 0 outside any navigation zone, but 143 for a zone that no table setup matched.
  return info ? info->textKey : 0;
}

int ZoneManager::affluenceAt(int32_t x, int32_t y) const {
  const NavigationInfo* info = navigationAt(x, y);
  // Gives 1 outside any navigation zone, but 0 for an unmatched zone.
  return info ? info->affluence : 1;
}

bool ZoneManager::populationBleedDisallowedAt(int32_t x, int32_t y) const {
  const NavigationInfo* info = navigationAt(x, y);
  // Bleed counts as disallowed outside any navigation zone.
  return info ? info->populationBleedDisallowed != 0 : true;
}

int ZoneManager::islandAt(int32_t x, int32_t y) const {
  const int zone = islandZones.at(x, y);
  // Gives -1 outside any island zone and 0 for an unmatched one.
  if (zone < 0 || size_t(zone) >= islands.size()) return -1;
  return islands[size_t(zone)];
}

const ZoneManager::PopulationInfo& ZoneManager::defaultPopulation() {
  // A function-local static is built once, on the first call.
  static const PopulationInfo kDefault = makeDefaultPopulation();
  return kDefault;
}
