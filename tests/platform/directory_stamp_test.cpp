// The directory stamp: which status changes make a directory another one or
// a changed one, and when a reading is late enough to be trusted.
#include "platform/host/drives/directory_stamp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct stat stamped_status() {
  struct stat info {};
  info.st_dev = 3;
  info.st_ino = 77;
  info.st_mtim = {1000, 500};
  info.st_mode = S_IFDIR | 0755;
  return info;
}

TEST(DirectoryStamp, MatchesOnlyTheSameDirectoryUnchanged) {
  const struct {
    const char* what;
    void (*change)(struct stat&);
    bool matches;
  } cases[] = {
      {"as stamped", [](struct stat&) {}, true},
      {"another device", [](struct stat& s) { s.st_dev = 4; }, false},
      {"another inode", [](struct stat& s) { s.st_ino = 78; }, false},
      {"changed a second later", [](struct stat& s) { s.st_mtim.tv_sec = 1001; }, false},
      {"changed a nanosecond later", [](struct stat& s) { s.st_mtim.tv_nsec = 501; }, false},
      {"changed earlier (a restored time)", [](struct stat& s) { s.st_mtim.tv_sec = 999; }, false},
      {"only read since",
       [](struct stat& s) {
         s.st_atim = {2000, 0};
       },
       true},
      {"only its mode changed", [](struct stat& s) { s.st_mode = S_IFDIR | 0700; }, true},
      {"only its status changed",
       [](struct stat& s) {
         s.st_ctim = {2000, 0};
       },
       true},
  };
  const dos::host::directory_stamp stamp = dos::host::directory_stamp::of(stamped_status());
  for (const auto& c : cases) {
    struct stat now = stamped_status();
    c.change(now);
    EXPECT_EQ(stamp.matches(now), c.matches) << c.what;
  }
}

TEST(DirectoryStamp, TrustedOnlyWhenReadAfterTheTickOfTheChange) {
  const struct {
    timespec reading;
    bool trusted;
  } cases[] = {
      {{1000, 501}, true},        // the next nanosecond
      {{1001, 0}, true},          // the next second
      {{1000, 500}, false},       // the very tick of the change
      {{1000, 499}, false},       // before it (a clock set back)
      {{999, 999999999}, false},  // the second before
  };
  const dos::host::directory_stamp stamp = dos::host::directory_stamp::of(stamped_status());
  for (const auto& c : cases) {
    EXPECT_EQ(stamp.changed_before(c.reading), c.trusted) << c.reading.tv_sec << "." << c.reading.tv_nsec;
  }
}

}  // namespace
