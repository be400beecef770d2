/*
 * Builds an ffmpeg command line that renders a movie from lavfi sources and runs it with a
 * 120-second limit. Either one testsrc2 input lasting the sum of the shots, or one colour input
 * per shot joined by the concat filter, feeds the graph's [v] output. An optional sine input comes
 * after the video inputs, so its input index equals the number of video inputs.
 */
#include "testkit/movie_writer.h"

#include <stdexcept>

#include "testkit/subprocess.h"

namespace testkit {

void write_movie(const std::filesystem::path& path, const MovieSpec& spec) {
  const std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
  const std::string rate = std::to_string(spec.fps);
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  int inputs = 0;
  std::string concat;
  if (spec.testPicture) {
    double seconds = 0;
    for (const auto& shot : spec.shots) seconds += shot.seconds;
    // One moving source covers the whole length, so the graph only passes input 0 through as [v].
    argv.insert(argv.end(), {"-f", "lavfi", "-i",
                             "testsrc2=s=" + size + ":r=" + rate + ":d=" + std::to_string(seconds)});
    concat = "[0:v]null[v]";
    inputs = 1;
  } else {
    for (const auto& shot : spec.shots) {
      argv.insert(argv.end(), {"-f", "lavfi", "-i",
                               "color=c=" + shot.colour + ":s=" + size + ":r=" + rate +
                                   ":d=" + std::to_string(shot.seconds)});
      // Two shots build "[0:v][1:v]concat=n=2:v=1:a=0[v]".
      concat += "[" + std::to_string(inputs++) + ":v]";
    }
    concat += "concat=n=" + std::to_string(inputs) + ":v=1:a=0[v]";
  }
  const bool sound = spec.soundSeconds > 0;
  if (sound) {
    argv.insert(argv.end(), {"-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=" + std::to_string(spec.soundRate) +
                                 ":duration=" + std::to_string(spec.soundSeconds)});
  }
  argv.insert(argv.end(), {"-filter_complex", concat, "-map", "[v]"});
  // The sine is the input after all video inputs: index 1 with a test picture, otherwise the shot
  // count.
  if (sound) argv.insert(argv.end(), {"-map", std::to_string(inputs) + ":a"});
  argv.insert(argv.end(), {"-c:v", spec.videoCodec, "-pix_fmt", "yuv420p"});
  // The ultrafast preset is added for libx264 only; other codecs get no preset.
  if (spec.videoCodec == "libx264") argv.insert(argv.end(), {"-preset", "ultrafast"});
  if (sound) {
    argv.insert(argv.end(), {"-c:a", spec.soundCodec, "-ac", std::to_string(spec.soundChannels), "-ar",
                             std::to_string(spec.soundRate)});
  }
  argv.insert(argv.end(), {"-f", spec.container, path.string()});
  RunOptions options;
  options.timeout = std::chrono::seconds(120);
  const RunResult r = run(argv, options);
  // A failed run throws with ffmpeg's stderr, which -loglevel error limits to errors.
  if (!r.ok()) throw std::runtime_error("ffmpeg failed: " + r.err);
}

}  // namespace testkit
