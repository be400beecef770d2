// Game sounds: the sound banks and their direct playback, sound events of
// vehicles, the player, scripts, peds and objects positioned around the
// focus, and the HUD samples.
//
// Whatever makes a sound in the world is an entity with five event slots;
// callers put events (ids 0..155 of the event table) into slots, and once a
// tick the update culls each slot by distance, fades and pans it and drives
// its mixer voice. Looping events last while their owner renews them every
// tick; one-shots end with their voice.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/lookups.h"

class Game;
class GameFs;
class Vehicle;

// The base name of a vehicle bank type's file ("" for a type without one);
// the loader appends ".bin". Type 0 is the resident bank.
std::string bankFile(int type);

class Sound {
 public:
  // A sound bank: u32 sample count N, N entries of 12 bytes, then the
  // samples, each a 32-byte header (u32 length at +4, u32 rate at +20) and
  // unsigned 8-bit mono PCM. Sample headers are checked only by `sample`.
  class Bank {
   public:
    struct Entry {
      uint32_t offset = 0;  // of the sample's header, from the file's start
      uint32_t unused = 0;
      uint32_t rate = 0;  // Hz
    };
    static constexpr size_t kEntrySize = 12;
    static constexpr size_t kSampleHeaderSize = 32;

    // Clears the bank, then reads name + ".bin" from the archive.
    bool load(GameFs& fs, const char* name);
    // Clears the bank, then takes a whole bank file; false (and empty) when
    // it is shorter than its count and entries.
    bool parse(std::vector<uint8_t> file);
    void clear();
    // The sample's PCM (into the bank's bytes), byte count and rate. False
    // for an index outside the entries, a header past the end of the file or
    // no data; data cut short by the file's end is played as far as it goes.
    bool sample(int index, const unsigned char*& data, unsigned& length, unsigned& rate) const;

    bool empty() const { return entries.empty(); }

    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;
  };

  static constexpr int kNoEvent = 156;
  static constexpr int kScriptEntities = 8;
  static constexpr uint32_t kUidKeyBit = 0x80000000u;  // object keys made from a uid

  // Something in the world that makes sounds: a position and five event
  // slots. An empty slot holds event kNoEvent and the values below.
  struct Slot {
    int32_t event = kNoEvent;
    int32_t volume = 0;      // 0..127
    int32_t range = 0;       // against the squared distance in world units
    int32_t sample = -1;     // in the event's bank; -1 the event's default
    int32_t pitchRate = 0;   // 0 no pitch change, else the rate the pitch is measured against
    bool refreshed = false;  // (re)added since the last processing
    int32_t voice = 0;       // mixer handle, 0 none
    int32_t rate = 22050;    // of the playing sample, Hz
  };
  struct Entity {
    std::array<Slot, 5> slots{};
    int32_t position[3] = {};  // 20.12
    bool alive = false;        // object and vehicle entities live while marked each tick
  };

  // False when sound_tables.bin or resbnk.bin is invalid or there is no
  // audio device (no sound effects).
  bool init(const std::string& dataDir);
  // One tick of all game sounds: comments, objects, the player and scripts,
  // peds, then every vehicle of the game.
  void update(Game& game);

  // Event slots. addEvent renews a looping event the entity already holds,
  // else takes the first empty slot; the slot index, or -1 (bad event id, no
  // free slot).
  int addEvent(Entity& entity, int event, int volume, int range, int sample);
  // One tick of one entity: culls each slot by the distance from the focus,
  // fades and pans it, and starts, updates or ends its voice.
  void processEntity(Game& game, Entity& entity);
  // Stops and empties all five slots, or only the looping ones.
  void stopSlots(Entity& entity);
  void stopLoops(Entity& entity);

  // Direct bank playback; volumes and pans 0..127. A voice handle, or -1.
  int playSimple(const Bank& bank, int sample, int volume, int pan, bool loop);
  int playBankSfx(int bankType, int sample, int volume, int pan, bool loop);
  int playResidentSfx(int sample, int volume, int pan, bool loop);
  void panBankSfx(int voice, int pan);
  void stopBankSfx(int voice);
  // A resident sample once, centred; paused with the effects.
  void playResident(int sample, int volume);
  // A resident sample once on a HUD channel, not paused with the effects.
  void playHud(int sample, int volume);

  // Sounds of the player, peds and objects. Positions are 20.12.
  void playerEvent(int event, int volume, int range);
  void pedEvent(uint32_t uid, const int* pos, int event, int volume, int range);  // uid 0 ignored
  void objectEvent(uint32_t uid, const int* pos, int event, int volume, int range);
  // Keeps an object's sounds alive and following it; only once it has one.
  void objectTick(uint32_t uid, const int* pos);
  // A streaming water cannon's hiss, renewed every tick under its own key.
  void waterStream(uint32_t key, const int* pos, int volume);
  void pedThrownBack(const int* pos);  // at most once per 55 ticks
  // A ped's death: the fall (a sample of set `kind`) and its cry (`cry`) or
  // groan, each in a free script entity.
  void pedDeath(const int* pos, int kind, bool cry);
  // The comment of a ped that a bullet hit.
  void bulletHitPed(Game& game, uint32_t key);
  // A fight grunt of row 0 or 1, never the same one twice in a row, at most
  // one per 0.5..1.5 s unless forced.
  void fightGrunt(uint32_t uid, const int* pos, bool row0, bool force, bool loud);
  // The explosion boom, played without an entity: its voice, 0 when silent.
  int explosion(Game& game, const int* pos);
  // Footsteps; the player entity follows the player.
  void playerPed(Game& game);

  // Script sounds in script entities 0..7; the sample is a resident one.
  void scriptSfx(const int* pos, int sample, int volume, int range);
  int loopingScriptSfx(const int* pos, int sample, int volume, int range);  // entity, -1 when none is free
  // Renews a looping script sound; it must be called every tick.
  void scriptLoop(int index, const int* pos, int volume);
  void stopScriptSfx(int index);
  // The smash of loose prop 0..56 (range 300 unless given).
  void propSmash(const int* pos, int prop);
  void propSmash(const int* pos, int prop, int range);

  // Vehicles.
  void collision(const Vehicle& vehicle, int volume);
  void doorEvent(const Vehicle& vehicle, bool open);
  void startBurnout(const Vehicle& vehicle);
  // The engine of a traffic or parked vehicle, and of the player's car.
  void carEngine(Game& game, Vehicle& vehicle, Entity& entity);
  void playerCar(Game& game, Vehicle& vehicle, Entity& entity);
  // A traffic vehicle asks to hoot.
  void soundHorn(Game& game, const Vehicle& vehicle);
  // The horn patterns of blocked traffic, one step a tick.
  void processHorns(Game& game);

  // Ped voice comments (sound_comments.cpp). commentAt makes the ped with
  // a key say a line of a comment kind 0..25 at a time in ms; true when one
  // started. The others say kind 5 (a chat turn) and kind 1 (a cop calling
  // on the player to give up) now.
  bool commentAt(Game& game, uint32_t key, int kind, int volume, int range, uint32_t time);
  void conversation(Game& game, uint32_t key);
  void conversationAt(Game& game, uint32_t key, uint32_t time);
  void copWantsArrest(Game& game, uint32_t key);
  // The ped voice comments' step.
  void updatePedComments(Game& game);

  uint8_t horn = 0;  // written by the tick; first member

  Bank resident;
  std::map<std::string, Bank> vehicleBanks;  // by file name, each loaded once
  const Bank* vehicleBank = nullptr;         // the player car's, chosen by the engine sound
  int vehicleBankType = -1;
  uint32_t playerCarId = 0;       // the car whose engine is modelled, 0 none
  std::map<int, int> bankVoices;  // voice handle → volume it was started with
  SoundTables tables;
  PedCommentTables pedComments;

  Entity player;
  std::array<Entity, kScriptEntities> scripts{};  // free while the first slot is empty
  std::map<uint32_t, Entity> peds;                // by ped uid
  std::map<uint32_t, Entity> objects;             // by key
  std::map<uint32_t, Entity> vehicles;            // by vehicle id
  uint8_t thrownBackCooldown = 0;                 // ticks
  uint8_t commentHitCooldown = 0;                 // ticks; the bullet-hit comment's
  int32_t lastWalkFrame = -1;                     // -1 while not walking
  bool footstepToggle = true;                     // the step in frames 6..12 comes next
  uint64_t gruntTimer = 0;                        // ms before which no grunt plays
  int16_t lastGrunt = -1;

  // The player car's engine model (see playerCar).
  enum EngineState : int32_t {
    kEngineRest = 0,
    kEngineAccelerating = 1,
    kEngineChangingGear = 2,
    kEngineTopGear = 3,
    kEngineDecelerating = 4,
    kEngineReversing = 5,
    kEngineFreeRevving = 6,
  };
  int32_t engineState = kEngineRest;
  int32_t revs = 0;        // the pitch follows revs >> 12
  int32_t lowVolume = 0;   // the low engine layer's level (played clamped to 0..127)
  int32_t highVolume = 0;  // the high engine layer's level
  int32_t gear = 0;
  int32_t lastRpm = 0;     // the car's revs of the previous tick
  int16_t backfire = 0;    // mutes the engine layers while above 0
  int8_t hornState = -1;   // 1 while the player's horn sounds
  uint32_t lastTime = 0;   // ms of the previous engine tick, 0 none
  uint32_t tick = 0;                      // the game's tick at the last update
  std::optional<uint32_t> lastCrash;      // tick of the last crash sound anywhere
  uint32_t lastEmergencyHorn = 0;  // ms of the last emergency vehicle's hoot

  // A horn pattern of blocked traffic, played step by step on a vehicle.
  struct HornChannel {
    int32_t delay = 0;  // hoot requests to let pass before the channel takes another vehicle
    int8_t step = -1;   // -1 idle, else 0..3
    uint8_t pattern = 0;
    bool stepStarted = false;
    uint32_t vehicle = 0;  // id
    int32_t ticksLeft = 0;
    bool shortStep = false;
  };
  std::array<HornChannel, 3> hornChannels{};

  // A comment being said: at most two at once.
  struct CommentSlot {
    uint8_t active = 0;
    uint32_t key = 0;          // the ped
    uint32_t entitySlot = 0;   // in the ped's voice entity
    uint32_t sample = 0;
    uint64_t expiry = 0;       // ms
  };
  struct LastComment {
    int32_t kind = -1;  // -1 none
    uint32_t time = 0;  // ms
  };
  std::array<CommentSlot, 2> commentSlots{};
  std::map<uint32_t, LastComment> lastComments;  // by ped key
  std::map<uint32_t, Entity> voices;             // by ped key
  uint8_t recentShortPos = 0;                    // write positions of the rings of recent samples
  uint8_t recentLongPos = 0;

 private:
  // Without the resident bank (init failed or never ran) every operation but
  // init does nothing.
  bool off() const { return resident.empty(); }
  // Frees the banks and forgets everything that points into them.
  void releaseBanks();
  // Stops every entity's voices and forgets the entities (init).
  void resetEntities();
  void emptySlot(Slot& slot);
  // The first script entity after `after` whose first slot is empty, or -1.
  int freeScript(int after = -1) const;
  // The bank an event plays from; null while it has none.
  const Bank* eventBank(const SoundTables::Event& event) const;
  // The vehicle's entity, found or made, placed at the vehicle.
  Entity& vehicleEntity(const Vehicle& vehicle);
  // Makes `type` the current vehicle bank: every vehicle-bank event of every
  // vehicle entity stops first.
  void switchVehicleBank(int type);
};

Sound& TheSound();
