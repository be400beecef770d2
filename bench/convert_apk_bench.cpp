// Whole-process comparison of the APK conversion against `unzip -o` of the
// same APK's assets/, on the same disk, in one run.
//
// The APK (over 300 MB) holds the fixture game library padded to a
// realistic size, one very large stored asset, many stored and deflated
// mid-sized assets and a crowd of small ones. Each iteration runs `unzip`
// and then this binary as a child that converts the APK with every real
// stage; the counters give both times, their ratio, and the converter's
// peak resident memory next to that of a child that converts nothing.
//
// TMPDIR chooses the disk to work on; ZOQ_SOURCE_DIR overrides where the
// fixture library is found.
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "apk/convert.h"
#include "base/progress.h"
#include "testkit/apk_builder.h"
#include "testkit/sample_bytes.h"
#include "testkit/tempdir.h"
#include "testkit/zip_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testkit::Bytes;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kLibrarySize = 48 * kMiB;

fs::path source_dir() {
  if (const char* env = std::getenv("ZOQ_SOURCE_DIR"); env && *env) return env;
  return ZOQ_SOURCE_DIR_DEFAULT;
}

struct Workload {
  fs::path apk;
  uint64_t apk_bytes = 0;
  uint64_t asset_bytes = 0;
  size_t assets = 0;
};

Workload make_apk(const fs::path& folder) {
  uint64_t seed = 42;
  testkit::ApkBuilder apk = testkit::ApkBuilder::game();
  // ELF readers go by the headers; bytes after the last section are never looked at.
  Bytes library = testkit::read_file(source_dir() / "testkit/fixtures/gamelib/libGame.so");
  const Bytes padding = testkit::noise_bytes(kLibrarySize - library.size(), ++seed);
  library.insert(library.end(), padding.begin(), padding.end());
  apk.library(std::move(library));

  apk.add({.name = "assets/movies/intro.bin", .data = testkit::noise_bytes(128 * kMiB, ++seed)});
  for (int i = 0; i < 14; ++i) {
    apk.add({.name = fmt::format("assets/wads/pack{:02}.wad", i), .data = testkit::noise_bytes(8 * kMiB, ++seed)});
  }
  for (int i = 0; i < 50; ++i) {
    apk.add({.name = fmt::format("assets/text/script{:02}.txt", i), .data = testkit::wordy_bytes(4'000'000, ++seed),
             .deflate = true});
  }
  for (int i = 0; i < 1500; ++i) {
    const bool deflate = i % 2 == 0;
    apk.add({.name = fmt::format("assets/small/{:02}/file{:04}.dat", i % 20, i),
             .data = deflate ? testkit::wordy_bytes(4096 + i, ++seed) : testkit::noise_bytes(4096 + i, ++seed),
             .deflate = deflate});
  }

  Workload w;
  testkit::ZipWriter zip;
  for (testkit::ZipEntrySpec& e : apk.entries()) {
    if (e.name.starts_with("assets/")) {
      w.asset_bytes += e.data.size();
      ++w.assets;
    }
    zip.add(std::move(e));
  }
  const Bytes bytes = zip.bytes();
  w.apk = folder / "game.apk";
  w.apk_bytes = bytes.size();
  testkit::write_file(w.apk, bytes);
  return w;
}

// The peak resident memory of the calling process. (The children's
// ru_maxrss cannot serve: Linux keeps the spawning parent's high-water mark
// across exec.)
uint64_t own_peak_rss() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib * 1024;
}

uint64_t read_number(const fs::path& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  unsigned long long v = 0;
  const bool read = f && std::fscanf(f, "%llu", &v) == 1;
  if (f) std::fclose(f);
  if (!read) throw std::runtime_error("no number in " + path.string());
  return v;
}

void write_number(const char* path, uint64_t v) {
  if (FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%llu\n", static_cast<unsigned long long>(v));
    std::fclose(f);
  }
}

double run_child(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return std::chrono::duration<double>(end - start).count();
}

void drop(const fs::path& path) {
  fs::remove_all(path);
  ::sync();  // the next run starts without the previous one's dirty pages
}

class NullSink final : public dizoda::EventSink {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

int convert_child(const char* apk, const char* data, const char* rss_file) {
  NullSink sink;
  dizoda::ProgressReporter reporter(sink);
  std::atomic<bool> cancel{false};
  auto result = dizoda::convert_apk(apk, data, reporter, cancel);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message().c_str());
    return 1;
  }
  write_number(rss_file, own_peak_rss());
  return 0;
}

std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

void BM_ConvertVsUnzip(benchmark::State& state) {
  testkit::TempDir dir("zoq-bench-convert");
  const Workload w = make_apk(dir.path());
  const fs::path unzip_out = dir / "unzipped";
  const fs::path convert_out = dir / "converted/data";
  const fs::path rss_file = dir / "peak_rss";
  run_child({self_path(), "--idle", rss_file.string()});
  const uint64_t baseline_rss = read_number(rss_file);

  double unzip_total = 0;
  double convert_total = 0;
  uint64_t peak_rss = 0;
  for (auto _ : state) {
    drop(unzip_out);
    const double unzip = run_child({"unzip", "-o", "-q", w.apk.string(), "assets/*", "-d", unzip_out.string()});
    drop(convert_out.parent_path());
    const double convert =
        run_child({self_path(), "--convert", w.apk.string(), convert_out.string(), rss_file.string()});
    state.SetIterationTime(convert);
    unzip_total += unzip;
    convert_total += convert;
    peak_rss = std::max(peak_rss, read_number(rss_file));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["apk_MB"] = static_cast<double>(w.apk_bytes) / 1e6;
  state.counters["assets_MB"] = static_cast<double>(w.asset_bytes) / 1e6;
  state.counters["assets"] = static_cast<double>(w.assets);
  state.counters["unzip_s"] = unzip_total / n;
  state.counters["convert_s"] = convert_total / n;
  state.counters["ratio"] = convert_total / unzip_total;
  state.counters["library_MiB"] = static_cast<double>(kLibrarySize) / kMiB;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss) / kMiB;
  state.counters["idle_rss_MiB"] = static_cast<double>(baseline_rss) / kMiB;
  state.counters["rss_over_library_MiB"] = static_cast<double>(peak_rss - baseline_rss) / kMiB - kLibrarySize / kMiB;
}
BENCHMARK(BM_ConvertVsUnzip)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--convert") return convert_child(argv[2], argv[3], argv[4]);
  if (argc == 3 && std::string_view(argv[1]) == "--idle") {
    write_number(argv[2], own_peak_rss());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
