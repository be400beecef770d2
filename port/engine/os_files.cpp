// Host files of the platform layer: the two roots, case-insensitive name
// resolution below them, and buffered file handles with status codes.
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/os_sdl.h"
#include "engine/filewrite.h"

namespace fs = std::filesystem;

namespace {

// Relative to the working directory until OS_SetResourceRoot or OS_SetDocumentsRoot replaces them.
std::string g_resRoot = "data";
std::string g_docRoot = "saves";

// Boxes the stream so callers get an opaque void*. OS_FileOpen allocates it and OS_FileClose
// deletes it.
struct FileHandle {
  std::FILE* stream;
};

// A null handle yields a null stream, which every file call below checks.
std::FILE* stream_of(void* handle) { return handle ? static_cast<FileHandle*>(handle)->stream : nullptr; }

// Only ASCII letters fold, so bytes above 127, such as UTF-8 letters, must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Anything the file system reports (a file, a folder, even a dangling link).
bool path_exists(const fs::path& p) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as present and is used
  // as named. Any error counts as absent.
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The first entry of `dir` whose name matches `component` without case.
bool find_case_variant(const fs::path& dir, std::string_view component, fs::path& found) {
  // The result depends on directory order, so with two case variants either may be chosen. An
  // iteration error ends the search with false.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (equals_ignoring_ascii_case(it->path().filename().string(), component)) {
      found = it->path();
      return true;
    }
  }
  return false;
}

// fallback_mode is tried only when mode fails, so update can use "rb+" to keep an existing file
// and "wb+" to create a missing one.
int open_stream(void** handle, const std::string& path, const char* mode, const char* fallback_mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f && fallback_mode) f = std::fopen(path.c_str(), fallback_mode);
  if (!f) {
    *handle = nullptr;
    return OS_FILE_FAILED;
  }
  *handle = new FileHandle{f};
  return OS_FILE_OK;
}

}  // namespace

void OS_SetResourceRoot(const std::string& path) { g_resRoot = path; }
void OS_SetDocumentsRoot(const std::string& path) { g_docRoot = path; }
const std::string& OS_ResourceRoot() { return g_resRoot; }
const std::string& OS_DocumentsRoot() { return g_docRoot; }

// Walks the name one component at a time: the exact spelling is used if it exists, otherwise a
// case-insensitive match in the current directory. For example, root "data" with name
// "Maps\Level1.BIN" and data/maps/level1.bin on disk resolves to data/maps/level1.bin. Empty
// components and "." are dropped, while ".." is treated like any other name.
std::string OS_ResolvePath(const std::string& root, const std::string& name) {
  fs::path current = fs::path(root);
  std::string rest = name;
  for (char& c : rest)
    if (c == '\\') c = '/';

  size_t start = 0;
  // The loop runs while start is at most the size, so the last component is handled. After it,
  // start becomes size + 1. An empty name yields the root itself.
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    std::string_view component(rest.data() + start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;

    fs::path candidate = current / fs::path(component);
    fs::path variant;
    if (path_exists(candidate)) current = candidate;
    else if (find_case_variant(current, component, variant)) current = variant;
    else current = candidate;  // later components are appended unchanged
  }
  return current.string();
}

int OS_FileOpen(int area, void** handle, const char* name, int access) {
  const bool writing = access == OS_ACCESS_WRITE || access == OS_ACCESS_UPDATE;
  // Writing always happens below the documents root, whatever the area.
  const std::string& root = (area == OS_AREA_DOCUMENTS || writing) ? g_docRoot : g_resRoot;
  std::string path = OS_ResolvePath(root, name ? name : "");

  // Reading never creates files or directories.
  if (!writing) return open_stream(handle, path, "rb", nullptr);

  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);  // a failure shows when the file opens
  if (access == OS_ACCESS_WRITE) return open_stream(handle, path, "wb", nullptr);
  // Update keeps existing contents and creates the file only when it is missing.
  return open_stream(handle, path, "rb+", "wb+");
}

int OS_FileRead(void* handle, void* buf, int n) {
  std::FILE* f = stream_of(handle);
  // A zero-length read succeeds even without a handle. Otherwise ferror tells a failed read from
  // one that hit end of file.
  if (n == 0) return OS_FILE_OK;
  if (!f || n < 0) return OS_FILE_SHORT_READ;
  if (std::fread(buf, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n)) return OS_FILE_OK;
  return std::ferror(f) ? OS_FILE_FAILED : OS_FILE_SHORT_READ;
}

int OS_FileWrite(void* handle, const void* data, int n) {
  std::FILE* f = stream_of(handle);
  // Unlike a read, a zero-length write still needs an open handle.
  if (n == 0 && f) return OS_FILE_OK;
  if (!f || n < 0) return OS_FILE_FAILED;
  return std::fwrite(data, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n) ? OS_FILE_OK : OS_FILE_FAILED;
}

int OS_FileSetPosition(void* handle, int offset) {
  std::FILE* f = stream_of(handle);
  // The offset is always counted from the start of the file.
  if (!f || std::fseek(f, offset, SEEK_SET) != 0) return OS_FILE_SEEK_FAILED;
  return OS_FILE_OK;
}

int OS_FileGetPosition(void* handle) {
  std::FILE* f = stream_of(handle);
  return f ? static_cast<int>(std::ftell(f)) : -1;
}

// Measures by seeking to the end and then back to the saved position, so the caller's position is
// unchanged.
int OS_FileSize(void* handle) {
  std::FILE* f = stream_of(handle);
  if (!f) return -1;
  long here = std::ftell(f);
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return static_cast<int>(size);
}

int OS_FileFlush(void* handle) {
  std::FILE* f = stream_of(handle);
  return (f && std::fflush(f) == 0) ? OS_FILE_OK : OS_FILE_FAILED;
}

// A null handle is accepted. The box is freed, so the handle must not be used afterwards.
int OS_FileClose(void* handle) {
  if (!handle) return OS_FILE_OK;
  auto* cell = static_cast<FileHandle*>(handle);
  std::fclose(cell->stream);
  delete cell;
  return OS_FILE_OK;
}

// The area is ignored.
int OS_FileDelete(int /*area*/, const char* name) {
  // Only the game's own files can be deleted: always below the documents root.
  std::string path = OS_ResolvePath(g_docRoot, name ? name : "");
  std::error_code ec;
  return fs::remove(fs::path(path), ec) ? OS_FILE_OK : OS_FILE_FAILED;
}

int OS_FileReplace(const char* name, const void* data, int n, std::string* why) {
  // A null data pointer is accepted only for zero bytes, which gives an empty file.
  if (!name || n < 0 || (n > 0 && !data)) return OS_FILE_FAILED;
  const std::string target = OS_ResolvePath(g_docRoot, name);
  std::error_code ec;
  const fs::path parent = fs::path(target).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);  // a failure shows in the write
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The result, and any text put in why, come from File_Write.
  return File_Write(target, std::span<const uint8_t>(bytes, size_t(n)), why) ? OS_FILE_OK : OS_FILE_FAILED;
}
