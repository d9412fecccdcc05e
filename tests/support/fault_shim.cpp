// Host failures injected into a program under test (loaded with LD_PRELOAD):
// a directory read that breaks off with EIO, or an entry whose status
// cannot be taken. Set by the environment:
//   DOSSUITE_FAULT_READDIR=DIR   reading DIR fails after its first name
//   DOSSUITE_FAULT_STAT=NAME     fstatat or statx of an entry called NAME fails
//   DOSSUITE_FAULT_STATX=1       statx is refused (EPERM), as a sandbox may
// Everything else goes to the C library unchanged.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

template <typename function>
function next_of(const char* name) {
  return reinterpret_cast<function>(::dlsym(RTLD_NEXT, name));
}

// The directory whose reading breaks off, by device and inode.
bool is_faulty_directory(DIR* stream) {
  const char* faulty = std::getenv("DOSSUITE_FAULT_READDIR");
  if (faulty == nullptr || stream == nullptr) return false;
  struct stat wanted {};
  struct stat open {};
  return ::stat(faulty, &wanted) == 0 && ::fstat(::dirfd(stream), &open) == 0 &&
         wanted.st_dev == open.st_dev && wanted.st_ino == open.st_ino;
}

// Names handed out by the faulty directory's readings so far.
int names_read = 0;

template <typename entry_type>
entry_type* faulty_read(DIR* stream, entry_type* (*next)(DIR*)) {
  if (!is_faulty_directory(stream)) return next(stream);
  if (names_read >= 1) {
    errno = EIO;
    return nullptr;
  }
  entry_type* entry = next(stream);
  if (entry != nullptr && std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
    ++names_read;
  return entry;
}

bool is_faulty_name(const char* path) {
  const char* faulty = std::getenv("DOSSUITE_FAULT_STAT");
  if (faulty == nullptr || path == nullptr) return false;
  const char* base = std::strrchr(path, '/');
  return std::strcmp(base == nullptr ? path : base + 1, faulty) == 0;
}

}  // namespace

extern "C" {

dirent* readdir(DIR* stream) {
  static auto next = next_of<dirent* (*)(DIR*)>("readdir");
  return faulty_read(stream, next);
}

dirent64* readdir64(DIR* stream) {
  static auto next = next_of<dirent64* (*)(DIR*)>("readdir64");
  return faulty_read(stream, next);
}

int fstatat(int directory, const char* path, struct stat* info, int flags) {
  static auto next = next_of<int (*)(int, const char*, struct stat*, int)>("fstatat");
  if (is_faulty_name(path)) {
    errno = EIO;
    return -1;
  }
  return next(directory, path, info, flags);
}

int fstatat64(int directory, const char* path, struct stat64* info, int flags) {
  static auto next = next_of<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  if (is_faulty_name(path)) {
    errno = EIO;
    return -1;
  }
  return next(directory, path, info, flags);
}

int statx(int directory, const char* path, int flags, unsigned mask, struct statx* details) {
  static auto next = next_of<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
  if (is_faulty_name(path)) {
    errno = EIO;
    return -1;
  }
  if (std::getenv("DOSSUITE_FAULT_STATX") != nullptr) {
    errno = EPERM;
    return -1;
  }
  return next(directory, path, flags, mask, details);
}

}  // extern "C"
