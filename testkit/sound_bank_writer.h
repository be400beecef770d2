// Sound banks for the game's audio: samples of unsigned 8-bit mono PCM made
// by sox, packed into bank files ("resbnk.bin", "carbnk*.bin") and put into
// a data folder's archive pair together with sound_tables.bin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"

namespace testkit {

struct BankSample {
  Bytes pcm;  // unsigned 8-bit mono, 128 = silence
  uint32_t rate = 22050;
  // The length the header claims; the PCM's size when not given.
  std::optional<uint32_t> declaredLength{};
};

// A bank file: u32 count, count entries {u32 header offset, u32 0, u32 rate},
// then per sample a 32-byte header (u32 length at +4, u32 rate at +20) and
// its PCM, back to back in the order given.
Bytes sound_bank_bin(const std::vector<BankSample>& samples);

// Unsigned 8-bit mono PCM at `rate` made by sox's synthesiser without dither,
// for example sox_u8_pcm(0.05, 22050, {"sine", "440"}). Throws when sox fails.
Bytes sox_u8_pcm(double seconds, uint32_t rate, const std::vector<std::string>& synth);

// sox_u8_pcm with a sine of the given frequency at half scale.
BankSample sox_tone(double seconds, uint32_t rate, int frequency);

// Writes sound_tables.bin as a loose file and resbnk.bin plus one bank for
// each distinct file name in `vehicleBanks` into the archive.
void add_sound_data(DataFolder& folder, const SoundTablesData& tables, const std::vector<BankSample>& resident,
                    const std::vector<std::pair<std::string, std::vector<BankSample>>>& vehicleBanks = {});

}  // namespace testkit
