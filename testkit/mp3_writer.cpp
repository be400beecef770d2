/*
 * Makes an MP3 by having sox write each tone as a 16-bit WAV in a temporary folder, joining those
 * WAVs with sox into one file, and encoding it with lame at the format's rate, channel mode and
 * bitrate. Each tool failure throws with the tool's stderr.
 */
#include "testkit/mp3_writer.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace testkit {

namespace {

// Uses the stream's default formatting, so 1.5 prints as "1.5" rather than to_string's "1.500000".
std::string num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

void check(const RunResult& r, const char* what) {
  if (!r.ok()) throw std::runtime_error(std::string(what) + " failed: " + r.err);
}

// One tone as a WAV file of the track's rate and channel count.
void write_tone(const std::filesystem::path& wav, const Mp3Tone& tone, const Mp3Format& format) {
  std::vector<std::string> argv = {"sox", "-R", "-n", "-r", std::to_string(format.rate),
                                   "-c", std::to_string(format.channels), "-b", "16", wav.string(),
                                   "synth", num(tone.seconds)};
  // A zero or negative frequency becomes a muted sine, giving silence of the requested length.
  if (tone.frequency <= 0) {
    argv.insert(argv.end(), {"sine", "0", "vol", "0"});
  } else {
    argv.insert(argv.end(), {"sine", std::to_string(tone.frequency)});
    // For more than one channel a second sine at 1.5 times the frequency is added, e.g. 440 Hz
    // gives 660.
    if (format.channels > 1) argv.insert(argv.end(), {"sine", num(tone.frequency * 1.5)});
    argv.insert(argv.end(), {"gain", "-6"});
  }
  check(run(argv), "sox");
}

}  // namespace

void write_mp3(const std::filesystem::path& out, const std::vector<Mp3Tone>& tones, const Mp3Format& format) {
  TempDir dir("zoq-mp3");
  std::vector<std::string> join = {"sox"};
  for (size_t i = 0; i < tones.size(); ++i) {
    const auto wav = dir / ("tone" + std::to_string(i) + ".wav");
    write_tone(wav, tones[i], format);
    join.push_back(wav.string());
  }
  const auto whole = dir / "whole.wav";
  join.push_back(whole.string());
  // A single tone is just renamed to whole.wav; join[1] is its WAV, so sox is not run to join one
  // file.
  if (tones.size() == 1) {
    std::filesystem::rename(join[1], whole);
  } else {
    check(run(join), "sox");
  }
  // lame takes the rate in kHz, so 44100 becomes 44.1; one channel encodes as mono and any other
  // count as stereo.
  check(run({"lame", "--quiet", "--resample", num(format.rate / 1000.0), "-m",
             format.channels == 1 ? "m" : "s", "-b", std::to_string(format.kbps), whole.string(), out.string()}),
        "lame");
}

}  // namespace testkit
