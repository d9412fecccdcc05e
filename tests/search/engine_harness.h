// Runs the engine in this process on a fresh headless machine whose drive C
// is a temp directory, capturing what it shows and what the speaker does.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "search/extract_occurrences.h"
#include "tests/support/headless_machine.h"
#include "tests/support/screen_snapshot.h"
#include "tests/support/temp_dir.h"

namespace vesktest {

class engine_harness {
 public:
  // The machine starts in the work directory (drive C's root).
  engine_harness() {
    work_.make_dir("work");
    stream_path_ = logs_ / "stream";
    speaker_path_ = logs_ / "speaker";
    stream_fd_ = ::open(stream_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  ~engine_harness() {
    if (stream_fd_ >= 0) ::close(stream_fd_);
    if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_);
  }
  engine_harness(const engine_harness&) = delete;
  engine_harness& operator=(const engine_harness&) = delete;

  // Starts the machine (call once, after making fixture files if wanted).
  ::testing::AssertionResult start(const std::string& extra_drives = "") {
    old_cwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(work_.path() + "/work");
    dos::host::start_options options =
        testsupport::headless_options("C=" + work_dir() + extra_drives, work_dir());
    options.console.stream_fd = stream_fd_;
    options.console.speaker_file = speaker_path_;
    std::string error;
    if (!dos::host::start_machine(options, error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
  }

  // The directory where the engine writes its extraction files.
  std::string work_dir() const { return work_.path() + "/work"; }
  const testsupport::temp_dir& root() const { return work_; }

  void write(const std::string& name, const std::string& content) const {
    work_.write("work/" + name, content);
  }
  std::string read(const std::string& name) const { return work_.read("work/" + name); }
  bool exists(const std::string& name) const { return work_.exists("work/" + name); }

  void run(const std::string& pattern, const std::string& file, bool ignore_case) const {
    dos::bounded_string text;
    text.append(pattern.data(), pattern.size());
    vesk::extract_occurrences(text, dos::bounded_string(file.c_str()), ignore_case,
                              dos::bounded_string("ESTIRPAT"));
  }

  // Everything shown so far, as the headless stream has it.
  std::string shown() const {
    dos::host::machine().console.flush();
    return testsupport::read_file(stream_path_);
  }
  std::vector<testsupport::speaker_event> speaker() const {
    dos::host::machine().console.flush();
    return testsupport::read_speaker_log(speaker_path_);
  }
  // Number of one-second 1000 Hz beeps in the speaker log.
  int beeps() const {
    const auto events = speaker();
    int count = 0;
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
      if (events[i].hz == 1000 && events[i + 1].hz == 0 && events[i + 1].ms - events[i].ms == 1000) ++count;
    }
    return count;
  }

  // The extraction files present, in name order, with their contents.
  std::vector<std::pair<std::string, std::string>> extractions() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : std::filesystem::directory_iterator(work_dir())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("ESTIRPAT.", 0) == 0) out.emplace_back(name, testsupport::read_file(e.path().string()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  void remove_extractions() const {
    for (const auto& [name, content] : extractions()) std::filesystem::remove(work_dir() + "/" + name);
  }

 private:
  testsupport::temp_dir work_;
  testsupport::temp_dir logs_;
  std::string stream_path_;
  std::string speaker_path_;
  int stream_fd_ = -1;
  std::string old_cwd_;
};

// The extraction name of the n-th file, from 1.
inline std::string extraction_name(int n) {
  const std::string digits = std::to_string(n);
  return "ESTIRPAT." + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

}  // namespace vesktest
