// make_files FILE N BASE: the host calls of a run that cuts FILE's bytes
// into N extraction files, with no search: BASE.001 to BASE.N made anew in
// the current directory (each must not exist), each written once and
// closed. The benchmarks time it as the floor of what making the files
// costs. Built by the benchmark that uses it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The whole of a file, or false.
bool read_whole(const char* path, std::vector<char>& bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok) bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  while (ok && got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    ok = n > 0;
    if (ok) got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_files FILE N BASE\n");
    return 2;
  }
  std::vector<char> bytes;
  const long count = std::strtol(argv[2], nullptr, 10);
  if (!read_whole(argv[1], bytes) || count < 1 || count > 999) {
    std::fprintf(stderr, "make_files: cannot read %s, or N is not 1 to 999\n", argv[1]);
    return 1;
  }
  const std::size_t parts = static_cast<std::size_t>(count);
  for (std::size_t i = 0; i < parts; ++i) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03zu", i + 1);
    const std::string name = argv[3] + std::string(suffix);
    const std::size_t from = bytes.size() * i / parts;
    const std::size_t to = bytes.size() * (i + 1) / parts;
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 || ::pwrite(fd, bytes.data() + from, to - from, 0) != static_cast<ssize_t>(to - from) ||
        ::close(fd) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return 0;
}
