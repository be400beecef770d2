// The game's platform layer: the window with its OpenGL context, the input
// queues and polled input state, the clock, and the host files under the
// resource (data) and documents (saves) roots. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Host files: a file is named by a root area and a relative name, resolved
// case-insensitively below that root. Status codes: 0 success; 1 open, write,
// flush or delete failed; 2 short read; 3 seek failed.

enum OSFileDataArea : int {
  OS_AREA_RESOURCE = 0,   // the resource root (the data folder)
  OS_AREA_DOCUMENTS = 1,  // the documents root (the saves folder)
};

enum OSFileAccessType : int {
  OS_ACCESS_READ = 0,
  OS_ACCESS_WRITE = 1,   // create or truncate
  OS_ACCESS_UPDATE = 2,  // read and write, created when missing
};

enum OSFileStatus : int {
  OS_FILE_OK = 0,
  OS_FILE_FAILED = 1,
  OS_FILE_SHORT_READ = 2,
  OS_FILE_SEEK_FAILED = 3,
};

void OS_SetResourceRoot(const std::string& path);
void OS_SetDocumentsRoot(const std::string& path);
const std::string& OS_ResourceRoot();
const std::string& OS_DocumentsRoot();

// Resolves `name` below `root`: backslashes count as '/', empty and "."
// components are skipped, and each component that does not exist as spelled
// is matched without ASCII case against the entries of its folder (the first
// in listing order wins). Components that match nothing are kept as spelled.
std::string OS_ResolvePath(const std::string& root, const std::string& name);

int OS_FileOpen(int area, void** handle, const char* name, int access);
int OS_FileRead(void* handle, void* buf, int n);
int OS_FileWrite(void* handle, const void* data, int n);
int OS_FileSetPosition(void* handle, int offset);
int OS_FileGetPosition(void* handle);
int OS_FileSize(void* handle);
int OS_FileFlush(void* handle);
int OS_FileClose(void* handle);
int OS_FileDelete(int area, const char* name);
