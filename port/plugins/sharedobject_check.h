// Whether a file may be handed to the system loader: an ELF shared object of
// this machine whose program headers, and the segments they place, lie
// within the file. The loader maps segments without looking at the file's
// size, so a library cut short would fault (SIGBUS) inside it, before any
// caller could report it. Used by the plug-in host and the tests' mod
// loader, which is a plug-in itself: header only, libc only.
#pragma once

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sharedobject {

#if defined(__x86_64__)
inline constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
inline constexpr int kMachine = EM_AARCH64;
#else
#error "the machine of this build has no ELF machine number here"
#endif

namespace detail {

inline bool readAt(int fd, void* out, size_t size, uint64_t at) {
  return pread(fd, out, size, off_t(at)) == ssize_t(size);
}

// The file range [offset, offset + size) within a file of fileSize bytes,
// without overflow.
inline bool within(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

inline std::string problemOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const uint64_t fileSize = uint64_t(st.st_size);
  ElfW(Ehdr) header{};
  if (!readAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return "not an ELF file";
  const bool native = header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
                      header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_machine == kMachine;
  if (!native) return "not built for this machine";
  if (header.e_type != ET_DYN) return "not a shared object";
  if (header.e_phentsize != sizeof(ElfW(Phdr)) ||
      !within(header.e_phoff, uint64_t(header.e_phnum) * sizeof(ElfW(Phdr)), fileSize))
    return "program headers past the end of the file (cut short?)";
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!segments.empty() && !readAt(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff))
    return "program headers unreadable";
  for (const ElfW(Phdr)& s : segments)
    if (!within(s.p_offset, s.p_filesz, fileSize)) return "a segment lies past the end of the file (cut short?)";
  return {};
}

}  // namespace detail

// Empty when the file at `path` may be loaded; otherwise why not, in a few
// words.
inline std::string problem(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string why = detail::problemOf(fd);
  close(fd);
  return why;
}

}  // namespace sharedobject
