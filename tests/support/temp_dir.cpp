/*
 * Gives a test its own directory for as long as a temp_dir object lives, with helpers to build and
 * inspect files in it. The constructor makes it under the system's temporary directory, the
 * methods resolve relative names against path_, and the destructor removes the whole tree.
 */
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

temp_dir::temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "dossuite-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ec;
  // Tests clear write bits; give them back so everything can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Runs before the iterator descends, so a locked directory is opened in time. Links are left
    // out, since chmod would follow them to a target outside.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path_.c_str(), 0755);
  fs::remove_all(path_, ec);
}

void temp_dir::write(const std::string& relative, const std::string& content) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  write_file(p.string(), content);
}

void temp_dir::make_dir(const std::string& relative) const {
  fs::create_directories(fs::path(path_) / relative);
}

std::string temp_dir::read(const std::string& relative) const {
  return read_file(path_ + "/" + relative);
}

bool temp_dir::exists(const std::string& relative) const {
  std::error_code ec;
  // Looks at the entry itself, so a dangling link still counts as existing.
  return fs::exists(fs::symlink_status(fs::path(path_) / relative, ec));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string on_root_drive(const std::string& host_path) {
  std::string dos = "C:" + host_path;
  // For example, /tmp/a gives C:\tmp\a.
  for (char& ch : dos) ch = ch == '/' ? '\\' : ch;
  return dos;
}

}  // namespace testsupport
