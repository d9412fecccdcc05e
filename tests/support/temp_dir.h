// A fresh directory for one test, removed with all it holds afterwards.
#pragma once

#include <string>

namespace testsupport {

class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes a file (making its directories), relative to path().
  void write(const std::string& relative, const std::string& content) const;
  void make_dir(const std::string& relative) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
// A host path as the programs name it on a drive C: that is the host's root
// (DOSHOST_DRIVES=C=/, or no map at all): "C:" and the path with backslashes.
std::string on_root_drive(const std::string& host_path);
void write_file(const std::string& path, const std::string& content);

}  // namespace testsupport
