/*
 * Covers the bank-type-to-file table, the bank parser's bounds checks, and `Sound::init` plus
 * playback through the mixer harness. A bank starts with a 32-bit entry count followed by 12-byte
 * entries, as `countOnly` and the patch at 4 + 12 × 2 show. `SoundTest` writes a data folder
 * holding tables, a resident bank and two vehicle banks, initialises `Sound` from it, pulls frames
 * and compares them with each sample byte scaled by volume and pan.
 */
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/sound.h"
#include "engine/gamefs.h"
#include "mixer_harness.h"
#include "testkit/data_folder.h"
#include "testkit/sound_bank_writer.h"

namespace {

using audiotest::Frames;
using audiotest::MixerTest;
using audiotest::pull;
using testkit::BankSample;
using testkit::Bytes;

TEST(SoundBankFile, MapsBankTypesToFiles) {
  const std::pair<int, const char*> cases[] = {
      {0, "resbnk"},    {1, "carbnk1"},  {2, "carbnk1"},   {3, "carbnk1"},   {4, "carbnk1"},
      {5, "carbnk2"},   {12, "carbnk9"}, {13, "carbnk10"}, {18, "carbnk15"}, {19, "carbnkpl"},
      {20, "carbnkgn"}, {21, "carbnk16"}, {24, "carbnk19"}, {25, ""},         {-1, ""},
  };
  // Types 1..4 share carbnk1, 5..18 map to carbnk(type − 3), 19 and 20 have their own names, and
  // 21..24 map to carbnk(type − 5); for example, 13 gives carbnk10 and 24 gives carbnk19. Anything
  // else gives an empty name.
  for (const auto& [type, name] : cases) EXPECT_EQ(bankFile(type), name) << type;
}

// Builds a bank with only a count, padded with zeros to `size` bytes, so every entry declares no
// data.
Bytes countOnly(uint32_t count, size_t size) {
  testkit::ByteWriter w;
  w.u32(count).zeros(size - 4);
  return w.take();
}

// A file must hold 4 + 12 × count bytes: 3 entries need 40, so 30 fails. A count of 0x15555556
// gives 12 × count = 0x100000008, which wraps to 8 in 32 bits and would wrongly fit 64 bytes.
TEST(SoundBank, RefusesFilesShorterThanTheirEntries) {
  struct Case {
    const char* what;
    Bytes file;
    bool ok;
    size_t entries;
  } cases[] = {
      {"empty file", {}, false, 0},
      {"three bytes", {0, 0, 0}, false, 0},
      {"no samples", countOnly(0, 4), true, 0},
      {"3 entries in 30 bytes", countOnly(3, 30), false, 0},
      {"3 entries in 40 bytes", countOnly(3, 40), true, 3},
      {"count near 2^32", countOnly(0xFFFFFFFF, 64), false, 0},
      {"count that wraps 12 × N in 32 bits", countOnly(0x15555556, 64), false, 0},
  };
  for (const Case& c : cases) {
    Sound::Bank bank;
    // Parsing a valid bank first shows that a failed parse leaves no old entries or bytes behind.
    bank.parse(countOnly(1, 16));
    EXPECT_EQ(bank.parse(c.file), c.ok) << c.what;
    EXPECT_EQ(bank.entries.size(), c.entries) << c.what;
    if (!c.ok) {
      EXPECT_TRUE(bank.bytes.empty()) << c.what;
    }
    const unsigned char* data = nullptr;
    unsigned length = 0, rate = 0;
    EXPECT_FALSE(bank.sample(0, data, length, rate)) << c.what;  // no sample has data here
  }
}

TEST(SoundBank, LooksUpSamplesWithinTheFile) {
  std::vector<BankSample> samples = {
      testkit::sox_tone(0.01, 22050, 440),
      {Bytes(20, 140), 11025, 0u},      // declares no data
      {Bytes(8, 150), 8000, {}},        // entry patched to point far away
      {Bytes(600, 160), 44100, 10000},  // declares more than the file holds
  };
  Bytes file = testkit::sound_bank_bin(samples);
  const uint32_t far = 0xFFFFFFF0;
  // Overwrites the first 4 bytes of entry 2, at offset 4 + 12 × 2, with a value far past the end
  // of the file.
  std::copy_n(reinterpret_cast<const uint8_t*>(&far), 4, file.begin() + 4 + 12 * 2);
  Sound::Bank bank;
  ASSERT_TRUE(bank.parse(file));
  ASSERT_EQ(bank.entries.size(), 4u);
  EXPECT_EQ(bank.entries[3].rate, 44100u);

  const unsigned char* data = nullptr;
  unsigned length = 0, rate = 0;
  ASSERT_TRUE(bank.sample(0, data, length, rate));
  EXPECT_EQ(length, samples[0].pcm.size());
  EXPECT_EQ(rate, 22050u);
  EXPECT_TRUE(std::equal(data, data + length, samples[0].pcm.begin()));
  ASSERT_TRUE(bank.sample(3, data, length, rate));
  EXPECT_EQ(length, 600u);
  // Sample 3 is returned with the 600 bytes the file holds, ending at its last byte.
  EXPECT_EQ(data + length, bank.bytes.data() + bank.bytes.size());
  // Lookups fail for -1 and 4, which are out of range, for 1, which declares no data, and for 2,
  // whose data lies outside the file.
  for (int index : {-1, 1, 2, 4}) EXPECT_FALSE(bank.sample(index, data, length, rate)) << index;

  // A header that ends exactly at the end of the file leaves no data.
  Bytes cut(file.begin(), file.end() - 600);
  ASSERT_TRUE(bank.parse(cut));
  EXPECT_FALSE(bank.sample(3, data, length, rate));
}

// ---- init and playback through the mixer ----------------------------------

constexpr uint32_t kRate = kAudioRate;  // one sample per output frame

class SoundTest : public MixerTest {
 protected:
  void SetUp() override {
    MixerTest::SetUp();
    // Tones at the output rate make each sample byte exactly one output frame, so byte i lines up
    // with frame i.
    resident = {testkit::sox_tone(0.02, kRate, 440), testkit::sox_tone(0.02, kRate, 1000)};
    player = {testkit::sox_tone(0.02, kRate, 300)};
  }

  // Vehicle records name bank types i % 25: every type from 0 to 19.
  testkit::DataFolder& folder() {
    // Only carbnk1 and carbnkpl get samples; the other banks named by the tables are written
    // without any.
    testkit::add_sound_data(data, testkit::SoundTablesData::sample(), resident,
                            {{"carbnk1", {testkit::sox_tone(0.01, kRate, 200)}}, {"carbnkpl", player}});
    return data;
  }

  // The pulled value of a sample byte at the centre pan, volume v / 127.
  static double centre(uint8_t byte, int v = 127) {
    // For example, byte 160 at v = 127 gives 0.7071 × 0.8 × 256 × 32 ≈ 4634.
    return std::cos(M_PI / 4) * v / 127.0 * 0.8 * 256 * (byte - 128);
  }

  testkit::DataFolder data;
  std::vector<BankSample> resident;
  std::vector<BankSample> player;
  Sound sound;
};

TEST_F(SoundTest, InitLoadsTheResidentAndEveryNamedVehicleBankOnce) {
  ASSERT_TRUE(sound.init(folder().write().string()));
  EXPECT_EQ(sound.resident.entries.size(), 2u);
  std::set<std::string> names;
  for (const auto& [name, bank] : sound.vehicleBanks) names.insert(name);
  std::set<std::string> expected = {"resbnk", "carbnk1", "carbnkpl"};
  for (int n = 2; n <= 15; ++n) expected.insert("carbnk" + std::to_string(n));
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(sound.vehicleBanks.at("carbnk1").empty());
  EXPECT_FALSE(sound.vehicleBanks.at("carbnkpl").empty());
  EXPECT_TRUE(sound.vehicleBanks.at("carbnk2").empty());  // missing: its samples are missing
  EXPECT_FALSE(sound.vehicleBanks.contains("carbnkgn"));
  // No car has been entered yet, so no vehicle bank type is chosen.
  EXPECT_EQ(sound.vehicleBankType, -1);
  EXPECT_TRUE(sound.tables.hasGrunts);
}

TEST_F(SoundTest, InitFailsWithoutTablesResidentBankOrArchive) {
  struct Case {
    const char* what;
    std::function<void(testkit::DataFolder&)> spoil;
  } cases[] = {
      {"invalid sound_tables.bin", [](testkit::DataFolder& d) { d.loose("sound_tables.bin", Bytes{}); }},
      {"no archive", [](testkit::DataFolder& d) { d.without_wad(); }},
  };
  for (const Case& c : cases) {
    testkit::DataFolder d;
    testkit::add_sound_data(d, testkit::SoundTablesData::sample(), resident);
    c.spoil(d);
    Sound s;
    EXPECT_FALSE(s.init(d.write().string())) << c.what;
    // After a failed init, playback returns -1 instead of a voice.
    EXPECT_EQ(s.playResidentSfx(0, 127, 63, false), -1) << c.what;
  }
  // The resident bank comes from the archive only, never from a loose file.
  testkit::DataFolder d;
  d.loose("sound_tables.bin", testkit::sound_tables_bin(testkit::SoundTablesData::sample()));
  d.loose("resbnk.bin", testkit::sound_bank_bin(resident));
  d.wad_entry("other.bin", Bytes{1, 2, 3});
  // The loose resbnk.bin is ignored, so init fails.
  EXPECT_FALSE(sound.init(d.write().string()));
}

TEST_F(SoundTest, ResidentAndHudSamplesPlayWithTheirGains) {
  ASSERT_TRUE(sound.init(folder().write().string()));
  const Bytes& pcm = resident[1].pcm;
  sound.playResident(1, 127);
  Frames out = pull(64);
  for (int i = 0; i < 64; ++i) {
    EXPECT_NEAR(out[2 * i], centre(pcm[i]), 1.0) << i;
    // At the centre pan both channels carry the same value.
    EXPECT_EQ(out[2 * i], out[2 * i + 1]) << i;
  }

  // During the effects pause a HUD sample plays, a resident one does not.
  Audio_SetSfxPaused(true);
  sound.playResident(0, 127);
  sound.playHud(1, 64);
  out = pull(64);
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(out[2 * i], centre(pcm[i], 64), 1.0) << i;
  Audio_SetSfxPaused(false);
}

TEST_F(SoundTest, VolumesAreClampedToTheirRange) {
  ASSERT_TRUE(sound.init(folder().write().string()));
  const Bytes& pcm = resident[0].pcm;
  // A volume of 300 is clamped to 127, giving the same frames as full volume.
  sound.playResident(0, 300);
  Frames out = pull(32);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(out[2 * i], centre(pcm[i]), 1.0) << i;
  pull(kAudioBufferFrames);  // plays it out
  EXPECT_EQ(Audio_SfxActive(), 0);

  // A volume of -5 clamps to 0: a voice still starts but every frame is silent.
  sound.playResident(0, -5);
  EXPECT_EQ(Audio_SfxActive(), 1);
  out = pull(32);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST_F(SoundTest, BankVoicesPanStopAndForget) {
  ASSERT_TRUE(sound.init(folder().write().string()));
  const Bytes& pcm = player[0].pcm;
  const int voice = sound.playBankSfx(19, 0, 127, 0, true);
  ASSERT_GT(voice, 0);
  EXPECT_EQ(sound.bankVoices.at(voice), 127);
  Frames out = pull(16);
  for (int i = 0; i < 16; ++i) {
    // 204.8 is 0.8 × 256; with the pan at 0 the left channel gets full gain and the right gets
    // none.
    EXPECT_EQ(out[2 * i], static_cast<int>(204.8f * static_cast<float>(pcm[i] - 128))) << i;
    EXPECT_EQ(out[2 * i + 1], 0) << i;
  }
  // Panning to 127 moves the very next frame wholly to the right channel.
  sound.panBankSfx(voice, 127);
  out = pull(1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], static_cast<int>(204.8f * static_cast<float>(pcm[16] - 128)));
  sound.stopBankSfx(voice);
  EXPECT_FALSE(Audio_SfxPlaying(voice));
  // Stopping a bank voice also removes it from `bankVoices`.
  EXPECT_FALSE(sound.bankVoices.contains(voice));

  // Banks that were never loaded, and samples that do not exist.
  for (int type : {20, 25, -1}) EXPECT_EQ(sound.playBankSfx(type, 0, 127, 63, false), -1) << type;
  EXPECT_EQ(sound.playBankSfx(5, 0, 127, 63, false), -1);  // carbnk2 is empty
  // The resident bank holds only samples 0 and 1.
  EXPECT_EQ(sound.playResidentSfx(2, 127, 63, false), -1);
  EXPECT_GT(sound.playResidentSfx(1, 127, 63, false), 0);
  EXPECT_GT(sound.playBankSfx(3, 0, 127, 63, false), 0);  // types 1..4 share carbnk1
}

TEST_F(SoundTest, WithoutInitEveryOperationDoesNothing) {
  EXPECT_EQ(sound.playResidentSfx(0, 127, 63, false), -1);
  EXPECT_EQ(sound.playBankSfx(19, 0, 127, 63, false), -1);
  sound.playResident(0, 127);
  sound.playHud(0, 127);
  EXPECT_EQ(Audio_SfxActive(), 0);
}

}  // namespace
