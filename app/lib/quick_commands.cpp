#include "lib/quick_commands.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "base/io_error.h"

extern char** environ;

namespace dizoda {

namespace fs = std::filesystem;

bool metadata_readable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string free_folder(const std::string& folder) {
  if (!metadata_readable(folder)) return folder;
  for (unsigned long long n = 2;; ++n) {
    std::string candidate = fmt::format("{} ({})", folder, n);
    if (!metadata_readable(candidate)) return candidate;
  }
}

namespace {

// Spawns `exe` with `folder` as its working directory and the standard
// handles inherited; the answer is the system's error number, 0 on success.
int spawn_in(const fs::path& exe, const fs::path& folder, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return rc;
  int rc = folder.empty() ? 0 : posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (rc == 0) {
    std::string program = exe.native();
    char* argv[] = {program.data(), nullptr};
    rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

std::expected<void, std::string> play(const std::string& exe) {
  std::error_code ec;
  // Absolute, so that the new working directory cannot change which file runs.
  fs::path program = fs::absolute(exe, ec);
  if (ec) return std::unexpected(std::string(kPlayFailed) + IoError::from_error_code(ec).text());
  pid_t pid = 0;
  if (int rc = spawn_in(program, program.parent_path(), pid); rc != 0)
    return std::unexpected(std::string(kPlayFailed) + IoError::from_errno(rc).text());
  // The game is not waited for; a reaper collects its exit status so that no
  // finished game lingers as a zombie while the Dizoda stays open.
  try {
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the exit status waits until the Dizoda ends.
  }
  return {};
}

nlohmann::ordered_json bundled_mods_json(const std::vector<BundledMod>& mods) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const BundledMod& mod : mods) {
    nlohmann::ordered_json j;
    j["folder"] = mod.folder;
    j["name"] = mod.name;
    j["version"] = mod.version;
    j["author"] = mod.author;
    j["description"] = mod.description;
    j["code"] = mod.code;
    j["textures"] = mod.textures;
    list.push_back(std::move(j));
  }
  return list;
}

}  // namespace dizoda
