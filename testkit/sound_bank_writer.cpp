/*
 * Packs BankSample lists into sound bank files and makes their PCM by running sox through run()
 * into a temporary directory. add_sound_data writes the sound tables as a loose file and the banks
 * as archive entries of a DataFolder.
 */
#include "testkit/sound_bank_writer.h"

#include <stdexcept>

#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace testkit {

Bytes sound_bank_bin(const std::vector<BankSample>& samples) {
  constexpr uint32_t kHeader = 32;
  ByteWriter w;
  w.u32(static_cast<uint32_t>(samples.size()));
  // The first header follows the count and the 12-byte table entries. Each later header follows
  // the previous header and its PCM, so two 100-byte samples get offsets 28 and 160.
  uint32_t offset = 4 + 12 * static_cast<uint32_t>(samples.size());
  for (const BankSample& s : samples) {
    w.u32(offset).u32(0).u32(s.rate);
    offset += kHeader + static_cast<uint32_t>(s.pcm.size());
  }
  for (const BankSample& s : samples) {
    // The 32-byte header is a zero word, the length at +4, 12 zero bytes, the rate at +20 and 8
    // zero bytes. declaredLength changes only the length field; the whole PCM buffer is always
    // written.
    w.u32(0).u32(s.declaredLength.value_or(static_cast<uint32_t>(s.pcm.size()))).zeros(12).u32(s.rate).zeros(8);
    w.bytes(s.pcm);
  }
  return w.take();
}

Bytes sox_u8_pcm(double seconds, uint32_t rate, const std::vector<std::string>& synth) {
  TempDir dir("zoq-sox");
  const auto out = dir / "sample.raw";
  // -R makes the output repeatable and -D turns dither off. -n means there is no input file, so
  // synth generates the audio as raw unsigned 8-bit mono at rate.
  std::vector<std::string> argv = {"sox", "-R", "-D", "-n", "-r", std::to_string(rate), "-c", "1", "-b", "8",
                                   "-e", "unsigned-integer", "-t", "raw", out.string(), "synth",
                                   std::to_string(seconds)};
  argv.insert(argv.end(), synth.begin(), synth.end());
  const RunResult r = run(argv);
  // The exception carries sox's standard error text.
  if (!r.ok()) throw std::runtime_error("sox failed: " + r.err);
  return read_file(out);
}

BankSample sox_tone(double seconds, uint32_t rate, int frequency) {
  // A gain of -6 dB gives about half scale. declaredLength stays empty, so the header reports the
  // PCM's real size.
  return BankSample{sox_u8_pcm(seconds, rate, {"sine", std::to_string(frequency), "gain", "-6"}), rate, {}};
}

void add_sound_data(DataFolder& folder, const SoundTablesData& tables, const std::vector<BankSample>& resident,
                    const std::vector<std::pair<std::string, std::vector<BankSample>>>& vehicleBanks) {
  folder.loose("sound_tables.bin", sound_tables_bin(tables));
  folder.wad_entry("resbnk.bin", sound_bank_bin(resident));
  // Each bank's archive name is its pair's string with ".bin" appended.
  for (const auto& [name, samples] : vehicleBanks) folder.wad_entry(name + ".bin", sound_bank_bin(samples));
}

}  // namespace testkit
