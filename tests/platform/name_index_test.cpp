// The folded-name index over a real directory: which host name a folded
// name finds, what it gives for names that name no file, and how probes see
// the changes of other programs between runs.
#include "platform/host/drives/name_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/platform/drive_parts_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class NameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platformtest::make_tree(
        dir_, {platformtest::file("readme.txt", "lower"), platformtest::file("Readme.TXT", "mixed"),
               platformtest::file("Notes.txt", "n"), platformtest::directory("Sub"),
               platformtest::link("Link", "Notes.txt")});
  }
  std::string lookup(const std::string& name, struct stat* status = nullptr) {
    return index_.lookup(dir_.path(), nullptr, name, status);
  }
  // Whether a probe finds name (there is an index to be had).
  bool probed(const std::string& name) {
    bool exists = false;
    EXPECT_TRUE(index_.probe(dir_.path(), name, exists)) << name;
    return exists;
  }
  testsupport::temp_dir dir_;
  dos::host::name_index index_;
};

TEST_F(NameIndexTest, LookupFindsTheExactNameElseTheFirstFolded) {
  const struct {
    const char* name;
    const char* found;
  } cases[] = {
      {"readme.txt", "readme.txt"},  // exact, though "Readme.TXT" folds the same and comes first
      {"Readme.TXT", "Readme.TXT"},
      {"README.TXT", "Readme.TXT"},  // folded: the first in byte order
      {"rEaDmE.tXt", "Readme.TXT"},
      {"NOTES.TXT", "Notes.txt"},
      {"SUB", "Sub"},         // a directory is a name too
      {"LINK", "Link"},       // a link, by its own name
      {"MISSING", ""},        //
      {"READ*.TXT", ""},      // a pattern names no file
      {"NOTES.TX?", ""},      //
      {"SUB/NOTES.TXT", ""},  // one part only
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lookup(c.name), c.found) << c.name;
}

TEST_F(NameIndexTest, LookupGivesTheEntrysOwnStatusNotFollowed) {
  struct stat info {};
  ASSERT_EQ(lookup("LINK", &info), "Link");
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(lookup("sub", &info), "Sub");
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(NameIndexTest, LookupSeesNamesChangedSinceTheIndexWasRead) {
  ASSERT_EQ(lookup("NOTES.TXT"), "Notes.txt");
  ASSERT_EQ(::rename((dir_ / "Notes.txt").c_str(), (dir_ / "NOTES.text").c_str()), 0);
  EXPECT_EQ(lookup("NOTES.TXT"), "");
  EXPECT_EQ(lookup("notes.TEXT"), "NOTES.text");
}

TEST_F(NameIndexTest, ProbesSeeOtherProgramsChangesFromTheNextRunOn) {
  EXPECT_TRUE(probed("README.TXT"));
  EXPECT_FALSE(probed("LATER.TXT"));
  dir_.write("Later.txt", "made by another program");
  // A run of probes stands as its first probe found the directory.
  EXPECT_FALSE(probed("LATER.TXT"));
  index_.end_probe_run();
  EXPECT_TRUE(probed("later.txt"));
  ASSERT_EQ(::unlink((dir_ / "Later.txt").c_str()), 0);
  index_.end_probe_run();
  EXPECT_FALSE(probed("LATER.TXT"));
  // Folded to a name still there after its twin went.
  ASSERT_EQ(::unlink((dir_ / "Readme.TXT").c_str()), 0);
  index_.end_probe_run();
  EXPECT_TRUE(probed("README.TXT"));
  EXPECT_EQ(lookup("README.TXT"), "readme.txt");
}

// A program looking for a free name asks NAME.001, NAME.002, ... at each
// run until one is free, and creates that one: the names found at one run
// are found at the next, but one another program removed between the runs
// is free again, and a name is found only as asked.
TEST_F(NameIndexTest, RunsOfProbesForAFreeNameSeeNamesRemovedBetweenThem) {
  const auto numbered = [](int n) { return "PART.00" + std::to_string(n); };
  // The first free number, as a run of probes finds it.
  const auto first_free = [&] {
    index_.end_probe_run();
    int n = 1;
    while (probed(numbered(n))) ++n;
    return n;
  };
  for (int made = 1; made <= 4; ++made) {
    ASSERT_EQ(first_free(), made);
    dir_.write(numbered(made), "");
    index_.note_created(dir_.path(), numbered(made));
  }
  ASSERT_EQ(first_free(), 5);
  ASSERT_EQ(::unlink((dir_ / "PART.002").c_str()), 0);
  EXPECT_EQ(first_free(), 2);
  dir_.write("PART.002", "");
  index_.note_created(dir_.path(), "PART.002");
  EXPECT_EQ(first_free(), 5);
  index_.end_probe_run();
  EXPECT_TRUE(probed("PART.001"));
  EXPECT_FALSE(probed("PART.009"));  // where the last run found PART.002
  EXPECT_TRUE(probed("part.002"));   // folded, as any probe
  EXPECT_TRUE(probed("PART.003"));
  ASSERT_EQ(::rename((dir_ / "PART.003").c_str(), (dir_ / "MOVED.003").c_str()), 0);
  EXPECT_EQ(first_free(), 3);
  // The run's next name asked of another directory is not taken as found there.
  index_.end_probe_run();
  EXPECT_TRUE(probed("PART.001"));
  EXPECT_FALSE(index_.found_again(dir_ / "Sub", "PART.002"));
  EXPECT_TRUE(index_.found_again(dir_.path(), "PART.002"));
}

// The directory probed last is watched, and a lookup there takes a name
// its index lacks for one not there: each change of another program shows
// at the next lookup, within a run of probes too.
TEST_F(NameIndexTest, LookupInTheProbedDirectorySeesOtherProgramsChangesAtOnce) {
  EXPECT_FALSE(probed("LATER.TXT"));
  const struct {
    const char* what;
    std::function<void()> change;
    const char* name;
    const char* found;
  } steps[] = {
      {"made", [&] { dir_.write("Later.txt", "x"); }, "LATER.TXT", "Later.txt"},
      {"made again in another case",
       [&] {
         ASSERT_EQ(::unlink((dir_ / "Later.txt").c_str()), 0);
         dir_.write("LATER.txt", "y");
       },
       "later.TXT", "LATER.txt"},
      {"removed", [&] { ASSERT_EQ(::unlink((dir_ / "LATER.txt").c_str()), 0); }, "LATER.TXT", ""},
      {"renamed",
       [&] { ASSERT_EQ(::rename((dir_ / "Notes.txt").c_str(), (dir_ / "NOTES.text").c_str()), 0); },
       "notes.TEXT", "NOTES.text"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(lookup(step.name), step.found);
    EXPECT_FALSE(probed("OTHER.TXT"));  // the probes go on in the same run
  }
}

TEST_F(NameIndexTest, AFileThisProgramCreatedIsFoundByItsFoldedName) {
  ASSERT_EQ(lookup("NEW.TXT"), "");
  dir_.write("New.Txt", "");
  index_.note_created(dir_.path(), "New.Txt");
  EXPECT_EQ(lookup("NEW.TXT"), "New.Txt");
  EXPECT_TRUE(probed("new.txt"));
}

TEST_F(NameIndexTest, ADirectoryThatCannotBeReadHasNoIndex) {
  bool exists = true;
  EXPECT_FALSE(index_.probe(dir_ / "missing", "X", exists));
  EXPECT_EQ(index_.lookup(dir_ / "missing", nullptr, "X"), "");
}

}  // namespace
