/*
 * Runs the radio: it loads the station tables, logo sheet, PDA sprites and text tables, probes
 * each station's track, and keeps per-station play position and listening time in radio.dat across
 * sessions. Each tick update() counts listening time, lets the player's car impose or take the
 * station (adoptCar), then sync() either plays the selected station's track or, outside a radio
 * vehicle or on the track-less extra station, hands the music stream to the ambience beds. The
 * stream is shared by both uses: `playing` names the station on it and `bed` the ambience file on
 * it, and at most one of them is set at a time.
 */
#include "audio/radio.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "audio/audio.h"
#include "audio/music.h"
#include "engine/datafile.h"
#include "engine/filewrite.h"
#include "engine/gamefs.h"
#include "engine/le.h"
#include "engine/os_sdl.h"
#include "engine/picture.h"
#include "engine/texload.h"
#include "game/game.h"
#include "plugins/plugins.h"
#include "world/timecycle.h"

namespace {

// radio.dat layout: these 4 bytes, then little-endian u32 station count, selected and volume (the
// 16-byte header), then per station the position and listened seconds as little-endian doubles (16
// bytes each).
constexpr char kDatMagic[4] = {'Z', 'D', 'R', '2'};
constexpr size_t kDatHeader = 16;
constexpr size_t kDatEntry = 16;

// Track indices above this one have no names in the text tables.
constexpr int kLastNamedFile = 13;
// The extra station's name in e_pda.tbq and the app's title in e_main.tbq.
constexpr uint32_t kExtraStationText = 112;
constexpr uint32_t kTitleText = 63;

constexpr int kPluginEventStation = 6;

// The ambience beds: east of x = 1540 units (20.12) the harbour beds, and
// the rainy variants from this rain value on.
constexpr int32_t kHarbourX = 0x604000;
constexpr float kRainFrom = 2048.0f;
// Bed volume step per ambience() call, on the 0..kBedFullVolume scale: fading 50 down to 0 takes
// five calls.
constexpr int kBedFade = 10;
constexpr int kBedFullVolume = 127;
// The highest bed file used by bedFor is 24, so the track name table needs 25 entries.
constexpr size_t kBedFilesNeeded = 25;

struct BedChoice {
  int file;
  int volume;
};

// The harbour test is strict (x must exceed kHarbourX) and rain counts from kRainFrom inclusive;
// volumes are on the 0..127 bed scale.
BedChoice bedFor(int32_t x, float rain) {
  const bool raining = rain >= kRainFrom;
  if (x > kHarbourX) return raining ? BedChoice{24, 40} : BedChoice{23, 75};
  return raining ? BedChoice{3, 25} : BedChoice{1, 50};
}

// Level 10 gives gain 1.0, level 5 gives 0.5.
float musicVolumeOf(int volume) { return static_cast<float>(volume) / 10.0f; }

// A texture of RGBA pixels, linear and clamped; the binding is kept.
uint32_t uploadTexture(const uint8_t* rgba, int width, int height, int rowLength) {
  // The parameter and image calls act on whatever is bound to GL_TEXTURE_2D; the previous binding
  // is read here and restored at the end so the caller's state is unchanged.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  const uint32_t tex = newTex();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A row length wider than `width` lets a sub-rectangle of a larger picture upload without
  // copying; it is reset to 0 afterwards so later uploads assume tight rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return tex;
}

void deleteTexture(uint32_t& tex) {
  if (tex != 0) glDeleteTextures(1, &tex);
  // Zeroing the handle makes a second call a no-op.
  tex = 0;
}

bool decodePicture(const std::string& path, RgbaPicture& picture) {
  std::vector<uint8_t> png;
  return Data_ReadAll(path, png) && Picture_Decode(png, picture);
}

std::string withoutExtension(const std::string& name) {
  // "a.b.mp3" gives "a.b"; a name without a dot comes back unchanged.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void putF64(std::vector<uint8_t>& out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // Byte order is little-endian whatever the host, matching getF64.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

double getF64(const uint8_t* p) {
  uint64_t bits = 0;
  // Byte 7 goes in first and ends up most significant, so this reads little-endian.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Rejects NaN, infinities and negatives for stored positions and listening times.
bool usable(double v) { return std::isfinite(v) && v >= 0.0; }

// A text table, or none at all when it fails to load: a damaged table keeps
// the records before the damage, and none of them are taken.
TbqFile loadTexts(const std::string& path) {
  TbqFile table;
  if (!table.load(path)) table.strings.clear();
  return table;
}

}  // namespace

// ---- radio.dat ----------------------------------------------------------------

std::vector<uint8_t> RadioDat::encode() const {
  std::vector<uint8_t> out(kDatMagic, kDatMagic + 4);
  putU32(out, static_cast<uint32_t>(stations.size()));
  putU32(out, static_cast<uint32_t>(selected));
  putU32(out, static_cast<uint32_t>(volume));
  for (const Entry& e : stations) {
    putF64(out, e.position);
    putF64(out, e.listened);
  }
  return out;
}

bool RadioDat::decode(std::span<const uint8_t> bytes, uint32_t stationCount, RadioDat& out) {
  // The size must match the count exactly, e.g. 5 stations need 16 + 5 × 16 = 96 bytes; the empty
  // buffer read() passes on any failure is rejected here too.
  if (bytes.size() != kDatHeader + kDatEntry * uint64_t{stationCount}) return false;
  // A file saved for a different station list fails as a whole rather than being applied in part.
  if (std::memcmp(bytes.data(), kDatMagic, 4) != 0 || le32(&bytes[4]) != stationCount) return false;
  const uint32_t selected = le32(&bytes[8]);
  const uint32_t volume = le32(&bytes[12]);
  if (selected >= stationCount || volume > static_cast<uint32_t>(Radio::kMaxVolume)) return false;
  // Built in a temporary so `out` stays untouched when a later entry fails.
  RadioDat dat;
  dat.selected = static_cast<int32_t>(selected);
  dat.volume = static_cast<int32_t>(volume);
  dat.stations.resize(stationCount);
  for (uint32_t i = 0; i < stationCount; ++i) {
    const uint8_t* p = &bytes[kDatHeader + kDatEntry * i];
    Entry& e = dat.stations[i];
    e.position = getF64(p);
    e.listened = getF64(p + 8);
    if (!usable(e.position) || !usable(e.listened)) return false;
  }
  out = std::move(dat);
  return true;
}

bool RadioDat::write() const {
  const std::string target = OS_ResolvePath(OS_DocumentsRoot(), kFileName);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);  // shows in the write
  return File_WriteReported(target, encode());
}

bool RadioDat::read(uint32_t stationCount, RadioDat& out) {
  void* file = nullptr;
  // Open failure, a wrong size or a read error all leave `bytes` empty, which decode rejects.
  if (OS_FileOpen(OS_AREA_DOCUMENTS, &file, kFileName, OS_ACCESS_READ) != OS_FILE_OK) return false;
  // Only a file of the one size that can be right is read at all.
  const uint64_t expected = kDatHeader + kDatEntry * uint64_t{stationCount};
  std::vector<uint8_t> bytes;
  const int size = OS_FileSize(file);
  if (size >= 0 && static_cast<uint64_t>(size) == expected) {
    bytes.resize(expected);
    if (OS_FileRead(file, bytes.data(), static_cast<int>(expected)) != OS_FILE_OK) bytes.clear();
  }
  OS_FileClose(file);
  return decode(bytes, stationCount, out);
}

// ---- loading --------------------------------------------------------------------

std::string Radio::text(const TbqFile& table, uint32_t id) {
  // An id past the table gives "". Each UTF-16 unit from 1 to 0xFDFF becomes one to three UTF-8
  // bytes (0xE9 gives C3 A9); 0 and units from 0xFE00 up are dropped.
  std::string out;
  if (id >= table.strings.size()) return out;
  for (char16_t unit : table.strings[id]) {
    const uint32_t c = unit;
    if (c < 1 || c > 0xFDFF) continue;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Fifteen random bits, 0..32767.
int Radio::runtimeRand() { return std::rand() & 0x7FFF; }

// Joins two 15-bit draws into n = r2 × 65536 + r. Tracks up to 300000 ms start anywhere in them;
// longer ones start at least 15 s before the end: a 600 s track gives n % 585000 ms, under 585 s.
// Zero length gives 0.
double Radio::startPosition(double length, int r, int r2) {
  const auto ms = static_cast<uint32_t>(length * 1000.0);
  const uint32_t n = static_cast<uint32_t>(r2) * 65536u + static_cast<uint32_t>(r);
  if (ms < 300001) return ms == 0 ? 0.0 : (n % ms) / 1000.0;
  return (n % (ms - 15000)) / 1000.0;
}

// Sprite coordinates are at half the picture's scale, so each is doubled, then the rectangle is
// clipped to the picture. Only that rectangle is uploaded, so the texture coordinates span the
// whole texture (0..1).
bool Radio::loadPdaSprite(GameFs& fs, const std::string& dir, const char* setFile, const char* picture, int index,
                          PdaSprite& sprite) {
  // Reset first so any failure leaves an empty sprite with no texture.
  sprite = PdaSprite{};
  std::vector<uint8_t> bytes;
  SpriteSet set;
  if (!fs.read(setFile, bytes) || !set.parse(bytes)) return false;
  if (index < 0 || static_cast<size_t>(index) >= set.sprites.size()) return false;
  RgbaPicture png;
  if (!decodePicture(dir + "/" + picture, png)) return false;
  const SpriteDef& def = set.sprites[static_cast<size_t>(index)];
  // E.g. x 10 and width 20 cover picture columns 20 to 59.
  const int x = 2 * def.x();
  const int y = 2 * def.y();
  const int w = std::min(2 * def.width(), png.width - x);
  const int h = std::min(2 * def.height(), png.height - y);
  if (w <= 0 || h <= 0) return false;
  const uint8_t* first = png.pixels.get() + (static_cast<size_t>(y) * png.width + x) * 4;
  sprite.texture = uploadTexture(first, w, h, png.width);
  sprite.id = le16(&def.bytes[0]);
  sprite.x = def.x();
  sprite.y = def.y();
  sprite.anchorX = def.xOffset();
  sprite.anchorY = def.yOffset();
  sprite.width = def.width();
  sprite.height = def.height();
  sprite.left = 0.0f;
  sprite.top = 0.0f;
  sprite.right = 1.0f;
  sprite.bottom = 1.0f;
  return true;
}

// Calls shutdown() first, so a previous session's state is saved. Tables, the data filesystem and
// the logo sheet are required; the PDA sprites and texts are optional and their results are
// ignored. Playback state is reset before loadSave, which needs the final station count including
// the extra station.
bool Radio::init(const std::string& dir, const std::function<bool()>& progress) {
  shutdown();
  if (!tables.load(dir + "/radio_tables.bin")) return false;
  GameFs fs;
  if (!fs.open(dir)) return false;

  std::vector<uint8_t> bytes;
  RgbaPicture sheet;
  if (!fs.read("SS_Radio.bin", bytes) || !logos.parse(bytes) || !decodePicture(dir + "/ss_radio.png", sheet))
    return false;
  logoTexture = uploadTexture(sheet.pixels.get(), sheet.width, sheet.height, sheet.width);
  logoTextureWidth = sheet.width;
  logoTextureHeight = sheet.height;

  loadPdaSprite(fs, dir, "SS_PdaSprites.bin", "ss_pdasprites.png", 13, pdaSprites[0]);
  loadPdaSprite(fs, dir, "SS_AlwaysLoaded.bin", "ss_alwaysloaded.png", 96, pdaSprites[1]);
  pdaTexts = loadTexts(dir + "/e_pda.tbq");
  mainTexts = loadTexts(dir + "/e_main.tbq");
  title = text(mainTexts, kTitleText);

  for (const RadioTables::Station& record : tables.stations) {
    // Consulted once per station; a false return aborts.
    if (progress && !progress()) {
      // Cleared before shutdown() so the aborted load does not save over radio.dat.
      stations.clear();
      shutdown();
      return false;
    }
    Station s;
    s.spriteId = static_cast<int32_t>(record.spriteId);
    s.file = record.firstTrack;
    s.pdaName = text(pdaTexts, record.pdaTextId);
    s.name = text(mainTexts, record.mainTextId);
    const std::string& fileName = tables.trackNames[static_cast<size_t>(s.file)];
    s.path = dir + "/" + fileName;
    AudioTrackInfo info;
    s.available = Audio_Probe(s.path, &info);
    s.length = s.available ? info.length : 0.0;
    // Tracks past the named ones take their file name without extension as the PDA name.
    if (s.file > kLastNamedFile) {
      s.pdaName = withoutExtension(fileName);
      if (s.pdaName == "Chinese") s.pdaName = "SinoWav FM";
    }
    // Only a track with a known length gets a random start; the others keep their default
    // position.
    if (s.length > 0.0) {
      const int r = runtimeRand();
      const int r2 = runtimeRand();
      s.position = startPosition(s.length, r, r2);
    }
    stations.push_back(std::move(s));
  }
  // The extra station has no file, so sync() never plays it and selecting it leaves the ambience
  // beds running.
  Station extra;
  extra.spriteId = kExtraSprite;
  extra.file = -1;
  extra.pdaName = text(pdaTexts, kExtraStationText);
  extra.available = true;
  stations.push_back(std::move(extra));

  selected = 0;
  playing = -1;
  volumeLevel = kDefaultVolume;
  lastCar = 0;
  bed = -1;
  bedVolume = 0;
  failedStation = -1;
  failedBed = -1;
  dataDir = dir;
  loadSave();
  Audio_Init();
  // Keeps the level in range whether it came from the default or the save.
  volumeLevel = std::clamp(volumeLevel, 0, kMaxVolume);
  Audio_SetMusicVolume(musicVolumeOf(volumeLevel));
  return true;
}

void Radio::freeTextures() {
  deleteTexture(logoTexture);
  for (PdaSprite& s : pdaSprites) {
    deleteTexture(s.texture);
    s = PdaSprite{};
  }
}

// Remembers the playing station's position first. Saving only while stations exist keeps a failed
// or repeated shutdown from writing a save with no stations.
void Radio::shutdown() {
  remember();
  if (!stations.empty()) save();
  Audio_StopMusic();
  Audio_SetSfxPaused(false);
  freeTextures();
  stations.clear();
  playing = -1;
  appOpen = false;
  moving = false;
  dragging = false;
  swiped = false;
  listenStart = 0.0;
  bed = -1;
  bedVolume = 0;
  failedStation = -1;
  failedBed = -1;
}

// ---- stations --------------------------------------------------------------------

const char* Radio::stationName(int index) const {
  if (!validStation(index)) return nullptr;
  const Station& s = stations[static_cast<size_t>(index)];
  // Prefers the main-table name and falls back to the PDA name.
  return s.name.empty() ? s.pdaName.c_str() : s.name.c_str();
}

bool Radio::stationAvailable(int index) const { return validStation(index) && stations[index].available; }

// Credits the time since the previous call to the playing station only while music actually plays.
// listenStart 0 means not started, and a start later than now is not counted. The stamp always
// moves to now, so each interval counts once.
void Radio::countListening() {
  const double now = OS_TimeAccurate();
  if (listenStart > 0.0 && listenStart <= now && validStation(playing) && Audio_MusicPlaying())
    stations[static_cast<size_t>(playing)].listened += now - listenStart;
  listenStart = now;
}

void Radio::remember() {
  countListening();
  if (validStation(playing)) stations[static_cast<size_t>(playing)].position = Audio_MusicPosition();
}

bool Radio::save() const {
  RadioDat dat;
  dat.selected = selected;
  dat.volume = volumeLevel;
  for (const Station& s : stations) dat.stations.push_back({s.position, s.listened});
  return dat.write();
}

// A missing or rejected save leaves the defaults. Saved positions wrap by track length; stations
// with no length keep theirs.
void Radio::loadSave() {
  RadioDat dat;
  if (!RadioDat::read(static_cast<uint32_t>(stations.size()), dat)) return;
  selected = dat.selected;
  volumeLevel = dat.volume;
  for (size_t i = 0; i < stations.size(); ++i) {
    Station& s = stations[i];
    s.listened = dat.stations[i].listened;
    if (s.length > 0.0) s.position = std::fmod(dat.stations[i].position, s.length);
  }
}

bool Radio::inRadioVehicle(const Game& game) {
  if (game.player.dead) return false;
  if (game.playerVehicle < 0 || static_cast<size_t>(game.playerVehicle) >= game.vehicles.size()) return false;
  const Vehicle& v = game.vehicles[static_cast<size_t>(game.playerVehicle)];
  return !v.isBike && !v.dead;
}

void Radio::setSelected(int index) {
  if (index == selected) return;
  // A station whose track failed may be tried again once the radio has
  // moved on from it.
  if (validStation(failedStation)) stations[static_cast<size_t>(failedStation)].available = true;
  failedStation = -1;
  selected = index;
}

void Radio::closeApp(Game& game) {
  if (!appOpen) return;
  appOpen = false;
  moving = false;
  dragging = false;
  swiped = false;
  game.paused = false;
  Plugins_RefreshMouseCapture();
  Audio_SetSfxPaused(false);
  sync(game);
  remember();
  save();
}

// On entering a different car (a new id), the car's stored station wins if valid; otherwise the
// car takes the current selection. Id 0 carries no identity and clears lastCar, so the next car is
// adopted fresh.
void Radio::adoptCar(Game& game) {
  if (game.player.dead || !inRadioVehicle(game)) {
    closeApp(game);
    lastCar = 0;
    return;
  }
  Vehicle& car = game.vehicles[static_cast<size_t>(game.playerVehicle)];
  if (car.id == 0) {
    lastCar = 0;
    return;
  }
  if (car.id == lastCar) return;
  if (validStation(car.radioStation)) {
    setSelected(car.radioStation);
  } else {
    car.radioStation = selected;
  }
  lastCar = car.id;
}

// Order matters: listening time is counted before adoptCar can change the station and sync can
// switch the stream.
void Radio::update(Game& game) {
  if (stations.empty()) return;
  countListening();
  adoptCar(game);
  sync(game);
}

void Radio::stopStation() {
  if (!validStation(playing)) return;
  remember();
  Audio_StopMusic();
  playing = -1;
}

// Plays the selected station only in a radio vehicle, with the carousel still, and when the
// station is available and has a file. Setting bed to -1 and restoring the full music volume
// undoes the bed fade, so the beds start over when next needed. Every other case stops the station
// and runs the beds.
void Radio::sync(Game& game) {
  if (stations.empty()) return;
  const bool carouselMoving = appOpen && moving;
  const Station* station = validStation(selected) ? &stations[static_cast<size_t>(selected)] : nullptr;
  if (inRadioVehicle(game) && !carouselMoving && station && station->available && station->file >= 0) {
    if (playing == selected) return;
    remember();
    Audio_StopMusic();
    playing = -1;
    bed = -1;
    Audio_SetMusicVolume(musicVolumeOf(volumeLevel));
    if (Audio_PlayMusic(station->path, true, station->position)) {
      playing = selected;
    } else {
      // Not tried again every tick: the station is off until the radio
      // moves to another one, and the beds play meanwhile.
      stations[static_cast<size_t>(selected)].available = false;
      failedStation = selected;
    }
    listenStart = OS_TimeAccurate();
    return;
  }
  stopStation();
  ambience(game);
}

void Radio::select(int index, Game& game) {
  if (stations.empty()) return;
  const int count = static_cast<int>(stations.size());
  const int before = selected;
  // Wraps either way: with 5 stations, -1 becomes 4.
  setSelected(((index % count) + count) % count);
  const bool inCar = inRadioVehicle(game);
  Vehicle* car = inCar ? &game.vehicles[static_cast<size_t>(game.playerVehicle)] : nullptr;
  if (car) car->radioStation = selected;
  sync(game);
  if (selected != before && car)
    Plugins_EmitEvent(kPluginEventStation, car->id, car->model, selected);
}

// Tries at most `count` steps, skipping unavailable stations. With none available nothing changes;
// a full loop may land back on the current station.
void Radio::cycle(int step, Game& game) {
  const int count = static_cast<int>(stations.size());
  int at = selected;
  for (int i = 0; i < count; ++i) {
    at = (((at + step) % count) + count) % count;
    if (stations[static_cast<size_t>(at)].available) {
      select(at, game);
      return;
    }
  }
}

bool Radio::tune(int index, Game& game) {
  if (!stationAvailable(index) || !inRadioVehicle(game)) return false;
  adoptCar(game);
  moving = false;
  select(index, game);
  return true;
}

void Radio::volume(int delta) {
  volumeLevel = std::clamp(volumeLevel + delta, 0, kMaxVolume);
  Audio_SetMusicVolume(musicVolumeOf(volumeLevel));
}

bool Radio::setVolume(int v) {
  // The unsigned cast rejects negatives in the same compare. Unlike volume(), this saves at once.
  if (static_cast<unsigned>(v) > static_cast<unsigned>(kMaxVolume)) return false;
  volumeLevel = v;
  Audio_SetMusicVolume(musicVolumeOf(volumeLevel));
  save();
  return true;
}

// ---- ambience beds ---------------------------------------------------------------

void Radio::ambience(Game& game) {
  if (dataDir.empty() || tables.trackNames.size() < kBedFilesNeeded) return;
  const bool driving = game.playerVehicle >= 0 && static_cast<size_t>(game.playerVehicle) < game.vehicles.size();
  const int32_t x = driving ? game.vehicles[static_cast<size_t>(game.playerVehicle)].pos[0] : game.player.pos[0];
  const BedChoice want = bedFor(x, game.world.cycle.values[TimeCycle::kRain]);
  auto setBedVolume = [this] {
    Audio_SetMusicVolume(musicVolumeOf(volumeLevel) * static_cast<float>(bedVolume) / kBedFullVolume);
  };

  if (want.file != bed) {
    const int before = bedVolume;
    bedVolume = std::max(bedVolume - kBedFade, 0);
    if (bed >= 0 && Audio_MusicPlaying() && before > kBedFade) {
      setBedVolume();
      return;
    }
    // A bed that failed to open is retried only after another bed has been wanted.
    if (want.file == failedBed) return;
    Audio_StopMusic();
    const std::string path = dataDir + "/" + tables.trackNames[static_cast<size_t>(want.file)];
    if (!Audio_PlayMusic(path, true, 0.0)) {
      // Not opened again every tick: only once another bed is wanted.
      bed = -1;
      failedBed = want.file;
      return;
    }
    bed = want.file;
    failedBed = -1;
  }
  if (bedVolume < want.volume) bedVolume = std::min(bedVolume + kBedFade, want.volume);
  else bedVolume = std::max(bedVolume - kBedFade, want.volume);
  setBedVolume();
}

// ---- the radio app ------------------------------------------------------------------


