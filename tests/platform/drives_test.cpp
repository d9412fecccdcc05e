// The drive map: parsing, the current drive at start, one current directory
// per drive, drives that are missing or not ready, and the host working
// directory kept on the current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string text(const dos::bounded_string& s) {
  return std::string(s.data(), s.size());
}

std::string host_cwd() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c_.make_dir("Work/Deep");
    c_.make_dir("Other");
    d_.make_dir("Data");
  }
  // C and D over temp trees, A a floppy drive without a disk.
  void start(const std::string& cwd) {
    std::string error;
    ASSERT_TRUE(platformtest::start_headless(map(), cwd, error)) << error;
  }
  std::string map() const { return "C=" + c_.path() + ";D=" + d_.path() + ";A=" + c_.path() + "/no-disk"; }
  testsupport::temp_dir c_;
  testsupport::temp_dir d_;
};

TEST_F(DrivesTest, BadMapsAreRefusedNamingTheEntry) {
  const struct {
    std::string map;
    std::string named;
  } cases[] = {
      {"C:/", "C:/"},              // no "="
      {"C=/;D", "\"D\""},          // no "=" in the second entry
      {"1=/tmp", "1=/tmp"},        // not a letter
      {"CD=/tmp", "CD=/tmp"},      // more than one letter
      {"=/tmp", "=/tmp"},          // no letter at all
      {"C=tmp/dir", "C=tmp/dir"},  // relative directory
      {"C=", "\"C=\""},            // no directory
      {"C=/;C=/tmp", "C=/tmp"},    // the same drive twice
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(platformtest::start_headless(c.map, "/", error)) << c.map;
    EXPECT_NE(error.find("DOSHOST_DRIVES"), std::string::npos) << error;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST_F(DrivesTest, EmptyMapIsTheHostRootAsC) {
  std::string error;
  ASSERT_TRUE(platformtest::start_headless("", c_ / "Work", error)) << error;
  EXPECT_EQ(text(dos::current_dir(0)), testsupport::on_root_drive(c_ / "Work"));
  EXPECT_EQ(text(dos::current_dir(4)), "D:\\");  // no drive D
}

TEST_F(DrivesTest, WorkingDirectoryOnNoDriveIsAStartError) {
  std::string error;
  EXPECT_FALSE(platformtest::start_headless("C=" + c_.path(), d_.path(), error));
  EXPECT_NE(error.find("DOSHOST_DRIVES"), std::string::npos) << error;
  EXPECT_NE(error.find(d_.path()), std::string::npos) << error;
  // A root that only shares a prefix of the name does not hold it.
  EXPECT_FALSE(platformtest::start_headless("C=" + c_.path() + "/Work/De", c_ / "Work/Deep", error));
}

TEST_F(DrivesTest, LongestRootHoldingTheWorkingDirectoryIsCurrent) {
  std::string error;
  ASSERT_TRUE(
      platformtest::start_headless("C=" + c_.path() + ";e=" + c_.path() + "/Work/", c_ / "Work/Deep", error))
      << error;
  EXPECT_EQ(text(dos::current_dir(0)), "E:\\Deep");
  EXPECT_EQ(text(dos::current_dir(3)), "C:\\");      // every other drive starts at its root
  EXPECT_EQ(text(dos::current_dir(5)), "E:\\Deep");  // a lower-case letter names the same drive
}

TEST_F(DrivesTest, CurrentDirectoryPerDrive) {
  start(c_ / "Work/Deep");
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work\\Deep");
  EXPECT_EQ(text(dos::current_dir(4)), "D:\\");
  EXPECT_EQ(host_cwd(), c_ / "Work/Deep");

  dos::change_dir("D:DATA");  // drive and a relative directory, found with a-z folded
  EXPECT_EQ(dos::io_result(), 0);
  EXPECT_EQ(text(dos::current_dir(0)), "D:\\Data");  // host names as they are
  EXPECT_EQ(host_cwd(), d_ / "Data");

  dos::change_dir("c:");  // a bare drive: C keeps its own current directory
  EXPECT_EQ(dos::io_result(), 0);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work\\Deep");
  EXPECT_EQ(text(dos::current_dir(4)), "D:\\Data");
  EXPECT_EQ(host_cwd(), c_ / "Work/Deep");

  dos::change_dir("..\\..\\OTHER");
  EXPECT_EQ(dos::io_result(), 0);
  EXPECT_EQ(text(dos::current_dir(3)), "C:\\Other");
  dos::change_dir("/work//deep/");  // "/" beside "\", a run of separators as one
  EXPECT_EQ(dos::io_result(), 0);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work\\Deep");
  dos::change_dir("\\..\\..");  // never above the root
  EXPECT_EQ(dos::io_result(), 0);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\");
  EXPECT_EQ(host_cwd(), c_.path());
}

TEST_F(DrivesTest, MissingAndNotReadyDrives) {
  start(c_ / "Work");
  EXPECT_EQ(text(dos::current_dir(17)), "Q:\\");  // no drive Q
  EXPECT_EQ(text(dos::current_dir(1)), "A:\\");   // A is not ready
  EXPECT_EQ(dos::io_result(), 0);                 // current_dir sets no status

  dos::change_dir("Q:\\");
  EXPECT_EQ(dos::io_result(), 15);
  dos::change_dir("A:");
  EXPECT_EQ(dos::io_result(), 152);
  dos::change_dir("a:\\");
  EXPECT_EQ(dos::io_result(), 152);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work");  // the current drive stayed

  // A disk put in: the same drive is ready now.
  c_.make_dir("no-disk/Files");
  dos::change_dir("A:FILES");
  EXPECT_EQ(dos::io_result(), 0);
  EXPECT_EQ(text(dos::current_dir(0)), "A:\\Files");
}

TEST_F(DrivesTest, DriveChangeStaysWhenTheDirectoryFails) {
  start(c_ / "Work");
  dos::change_dir("D:\\NOSUCH");
  EXPECT_EQ(dos::io_result(), 3);
  EXPECT_EQ(text(dos::current_dir(0)), "D:\\");
  EXPECT_EQ(host_cwd(), d_.path());
  EXPECT_EQ(text(dos::current_dir(3)), "C:\\Work");

  c_.write("Work/file.txt", "x");
  dos::change_dir("C:\\Work\\file.txt");  // a file is no directory
  EXPECT_EQ(dos::io_result(), 3);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work");
  dos::change_dir("");
  EXPECT_EQ(dos::io_result(), 3);
}

// A change the host cannot make fails and leaves everything where it was:
// the current drive, its directory and the host working directory.
TEST_F(DrivesTest, AChangeTheHostCannotMakeLeavesTheCurrentDirectory) {
  d_.make_dir("Data/Gone");
  start(c_ / "Work");
  dos::change_dir("D:\\Data\\Gone");
  ASSERT_EQ(dos::io_result(), 0);
  dos::change_dir("C:");
  ASSERT_EQ(dos::io_result(), 0);
  ASSERT_EQ(::rmdir((d_ / "Data/Gone").c_str()), 0);
  // Drive D's own current directory is gone: D is not made current.
  dos::change_dir("D:");
  EXPECT_EQ(dos::io_result(), 3);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work");
  EXPECT_EQ(host_cwd(), c_ / "Work");

  // The directory itself is gone after the layer last saw it.
  c_.make_dir("Work/Deep/Soon");
  dos::change_dir("DEEP\\SOON");
  ASSERT_EQ(dos::io_result(), 0);
  dos::change_dir("..");
  ASSERT_EQ(dos::io_result(), 0);
  ASSERT_EQ(::rmdir((c_ / "Work/Deep/Soon").c_str()), 0);
  dos::change_dir("C:\\Work\\Deep\\Soon");
  EXPECT_EQ(dos::io_result(), 3);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work\\Deep");
  EXPECT_EQ(host_cwd(), c_ / "Work/Deep");
}

TEST_F(DrivesTest, PendingStatusKeepsTheFirstFailure) {
  start(c_ / "Work");
  dos::change_dir("Q:");
  dos::change_dir("NOSUCH");
  EXPECT_EQ(dos::io_result(), 15);
  EXPECT_EQ(dos::io_result(), 0);  // reading clears it
}

TEST_F(DrivesTest, FoldedLookupsPreferExactNamesAndNoticeRenames) {
  c_.make_dir("Work/readme");
  c_.make_dir("Work/README");
  c_.make_dir("Work/Mixed");
  start(c_ / "Work");
  dos::change_dir("readme");
  EXPECT_EQ(dos::io_result(), 0);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work\\readme");  // the exact match wins
  dos::change_dir("..\\ReadMe");
  EXPECT_EQ(dos::io_result(), 0);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work\\README");  // else the first in name order

  dos::change_dir("\\WORK\\MIXED");
  EXPECT_EQ(dos::io_result(), 0);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work\\Mixed");
  // The name that was found (and remembered) is gone: the lookup finds the new one.
  ASSERT_EQ(::rename((c_ / "Work/Mixed").c_str(), (c_ / "Work/mixeD").c_str()), 0);
  dos::change_dir("\\WORK\\MIXED");
  EXPECT_EQ(dos::io_result(), 0);
  EXPECT_EQ(text(dos::current_dir(0)), "C:\\Work\\mixeD");
}

// Siblings that differ only in case: the directories the program stands in
// keep their own spelling; every other part takes the exact name first, then
// the first one in name order.
TEST_F(DrivesTest, CaseOnlySiblingsResolveFromWhereTheProgramStands) {
  c_.make_dir("WORK/Deep");
  c_.make_dir("work/DEEP");
  struct test_case {
    const char* start;  // below drive C
    const char* change;
    const char* current;
  };
  const test_case cases[] = {
      {"Work/Deep", "\\WORK\\DEEP", "C:\\Work\\Deep"},
      {"WORK/Deep", "\\WORK\\DEEP", "C:\\WORK\\Deep"},
      {"Work/Deep", "\\WORK", "C:\\Work"},
      {"work", "C:\\WORK\\DEEP", "C:\\work\\DEEP"},
      {"Other", "\\WORK", "C:\\WORK"},  // the exact spelling
      {"Other", "\\Work\\deep", "C:\\Work\\Deep"},
      {"Other", "\\wORK", "C:\\WORK"},                  // no exact one: name order, "WORK" < "Work" < "work"
      {"Work/Deep", "\\work\\DEEP", "C:\\work\\DEEP"},  // a lower-case letter: the host's own spelling
      {"Work/Deep", "\\Work\\DEEP", "C:\\Work\\Deep"},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.change);
    start(c_ / c.start);
    dos::change_dir(c.change);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(text(dos::current_dir(0)), c.current);
  }
}

// The same path typed again, file after file, names what it named before
// only while the program stands where it stood: among case-only siblings
// the one it stands in is meant.
TEST_F(DrivesTest, APathTypedAgainFollowsTheCurrentDirectory) {
  c_.make_dir("WORK/Deep");
  c_.write("Work/Deep/one.txt", "first");
  c_.write("WORK/Deep/one.txt", "second");
  auto read_all = [](const char* path) {
    dos::dos_handle handle = -1;
    if (dos::open_read_handle(path, handle) != 0) return std::string("(not opened)");
    char buffer[64];
    std::size_t done = 0;
    std::string out;
    while (dos::read_handle(handle, buffer, sizeof buffer, done) == 0 && done > 0) out.append(buffer, done);
    EXPECT_EQ(dos::close_handle(handle), 0);
    return out;
  };
  start(c_ / "Work");
  EXPECT_EQ(read_all("C:\\WORK\\DEEP\\ONE.TXT"), "first");
  EXPECT_EQ(read_all("C:\\WORK\\DEEP\\ONE.TXT"), "first");
  dos::change_dir("\\OTHER");  // from elsewhere, the exact spelling
  EXPECT_EQ(read_all("C:\\WORK\\DEEP\\ONE.TXT"), "second");
  dos::change_dir("\\WORK");
  ASSERT_EQ(text(dos::current_dir(0)), "C:\\WORK");
  EXPECT_EQ(read_all("C:\\WORK\\DEEP\\ONE.TXT"), "second");
  EXPECT_EQ(read_all("\\WORK\\DEEP\\ONE.TXT"), "second");
  dos::change_dir("\\OTHER");
  dos::change_dir("\\Work");
  ASSERT_EQ(text(dos::current_dir(0)), "C:\\Work");
  EXPECT_EQ(read_all("C:\\WORK\\DEEP\\ONE.TXT"), "first");
  EXPECT_EQ(read_all("\\WORK\\DEEP\\ONE.TXT"), "first");
}

TEST_F(DrivesTest, FoldedMissesAreSeenAgainOnceTheDirectoryChanges) {
  c_.make_dir("Work");
  // An old directory time: what the layer reads of it can be trusted later.
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (c_ / "Work").c_str(), old_times, 0), 0);
  start(c_ / "Work");
  dos::dos_handle handle = -1;
  EXPECT_EQ(dos::open_read_handle("LATER.TXT", handle), 2);
  c_.write("Work/Later.txt", "made by another program");
  ASSERT_EQ(dos::open_read_handle("LATER.TXT", handle), 0);
  EXPECT_EQ(dos::close_handle(handle), 0);

  // A file this layer creates is found by its folded name at once, and the
  // remembered misses stay right beside it.
  ASSERT_EQ(dos::create_new_handle("Made.Here", handle), 0);
  EXPECT_EQ(dos::close_handle(handle), 0);
  EXPECT_EQ(dos::open_read_handle("MADE.HERE", handle), 0);
  EXPECT_EQ(dos::close_handle(handle), 0);
  EXPECT_EQ(dos::open_read_handle("OTHER.TXT", handle), 2);
  EXPECT_EQ(dos::create_new_handle("MADE.HERE", handle), 80);
}

// A name is in use when any directory entry holds it, of whatever kind;
// what another program changes is seen at the next probe after any other
// file operation, however soon it comes.
TEST_F(DrivesTest, NameStatusSeesEveryEntryAndEveryChange) {
  const std::string work = c_ / "Work";
  ASSERT_EQ(::mkfifo((work + "/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((work + "/nowhere").c_str(), (work + "/dangling").c_str()), 0);
  c_.write("Work/Deep/inner.txt", "x");
  start(work);
  dos::dos_handle handle = -1;
  // Any other file operation ends a run of probes.
  auto other_operation = [&handle] { EXPECT_EQ(dos::open_read_handle("NOSUCH.TXT", handle), 2); };
  const struct {
    const char* name;
    int status;
  } present[] = {{"PIPE", 0},       {"dangling", 0},  {"DEEP", 0},  {"deep\\INNER.TXT", 0},
                 {"DEEP\\NONE", 2}, {"NOSUCH\\X", 3}, {"A.TXT", 2}, {"..\\OTHER", 0},
                 {"C:DEEP", 0},     {"C:PIPE", 0},    {"*.TXT", 2}};
  for (const auto& c : present) EXPECT_EQ(dos::name_status(c.name), c.status) << c.name;

  c_.write("Work/a.txt", "made by another program");
  other_operation();
  EXPECT_EQ(dos::name_status("A.TXT"), 0);
  ASSERT_EQ(::rename((work + "/a.txt").c_str(), (work + "/b.txt").c_str()), 0);
  other_operation();
  EXPECT_EQ(dos::name_status("A.TXT"), 2);
  EXPECT_EQ(dos::name_status("B.TXT"), 0);
  ASSERT_EQ(::unlink((work + "/b.txt").c_str()), 0);
  other_operation();
  EXPECT_EQ(dos::name_status("B.TXT"), 2);
  // Its own creates are seen at once.
  ASSERT_EQ(dos::create_new_handle("C.TXT", handle), 0);
  EXPECT_EQ(dos::close_handle(handle), 0);
  EXPECT_EQ(dos::name_status("c.txt"), 0);
  // In another current directory, that directory's names.
  dos::change_dir("DEEP");
  ASSERT_EQ(dos::io_result(), 0);
  EXPECT_EQ(dos::name_status("INNER.TXT"), 0);
  EXPECT_EQ(dos::name_status("C.TXT"), 2);
}

// Free-name probes as vesk makes them, in a directory of many names: each
// name there is found in any case, and no other, also while the program
// creates more of them (the probes' table grows several times over).
TEST_F(DrivesTest, ProbesFindEveryNameOfABigDirectoryAndNoOther) {
  const auto numbered = [](const char* form, int i) {
    char name[32];
    std::snprintf(name, sizeof name, form, i);
    return std::string(name);
  };
  for (int i = 1; i <= 300; ++i) c_.write("Work/" + numbered("estirpat.%03d", i), "x");
  start(c_ / "Work");
  dos::dos_handle handle = -1;
  for (int i = 301; i <= 700; ++i) {
    ASSERT_EQ(dos::create_new_handle(dos::bounded_string(numbered("ESTIRPAT.%03d", i).c_str()), handle), 0);
    EXPECT_EQ(dos::close_handle(handle), 0);
    if (i % 100 != 0) continue;
    for (int k = 1; k <= 999; ++k) {
      const int expected = k <= i ? 0 : 2;
      EXPECT_EQ(dos::name_status(dos::bounded_string(numbered("ESTIRPAT.%03d", k).c_str())), expected) << k;
      EXPECT_EQ(dos::name_status(dos::bounded_string(numbered("Estirpat.%03d", k).c_str())), expected) << k;
    }
    EXPECT_EQ(dos::name_status("ESTIRPAT.1000"), 2);
    EXPECT_EQ(dos::name_status("ESTIRPA.001"), 2);
  }
}

// Runs of probes for a free name as vesk makes them, ESTIRPAT.001 upwards,
// each run asking again the names the last found: a name another program
// removed between runs is free again, and a run that goes on in another
// current directory asks that directory.
TEST_F(DrivesTest, FreeNameRunsSeeNamesRemovedAndTheCurrentDirectory) {
  c_.write("Work/Deep/inner.txt", "x");
  start(c_ / "Work");
  dos::dos_handle handle = -1;
  const auto numbered = [](int n) {
    return dos::bounded_string(("ESTIRPAT.00" + std::to_string(n)).c_str());
  };
  const auto first_free = [&] {
    EXPECT_EQ(dos::open_read_handle("NOSUCH.TXT", handle), 2);  // ends the run before
    int n = 1;
    while (dos::name_status(numbered(n)) == 0) ++n;
    return n;
  };
  for (int made = 1; made <= 5; ++made) {
    ASSERT_EQ(first_free(), made);
    ASSERT_EQ(dos::create_new_handle(numbered(made), handle), 0);
    EXPECT_EQ(dos::close_handle(handle), 0);
  }
  ASSERT_EQ(::unlink((c_ / "Work/ESTIRPAT.003").c_str()), 0);
  EXPECT_EQ(first_free(), 3);
  EXPECT_EQ(dos::open_read_handle("NOSUCH.TXT", handle), 2);
  EXPECT_EQ(dos::name_status(numbered(1)), 0);
  dos::change_dir("DEEP");
  ASSERT_EQ(dos::io_result(), 0);
  EXPECT_EQ(dos::name_status(numbered(2)), 2);
  EXPECT_EQ(dos::name_status("INNER.TXT"), 0);
}

TEST_F(DrivesTest, DosPathsOfHostPathsAndHostPathsOfFiles) {
  start(c_ / "Work");
  dos::host::drive_layer& drives = dos::host::machine().drives;
  dos::bounded_string dos_path;
  ASSERT_TRUE(drives.to_dos_path(d_ / "Data/x.exe", dos_path));
  EXPECT_EQ(text(dos_path), "D:\\Data\\x.exe");
  ASSERT_TRUE(drives.to_dos_path(c_.path() + "//Work/./Deep/../", dos_path));
  EXPECT_EQ(text(dos_path), "C:\\Work");
  EXPECT_FALSE(drives.to_dos_path("/proc/self", dos_path));
  EXPECT_FALSE(drives.to_dos_path("relative/path", dos_path));

  c_.write("Work/Tool.exe", "x");
  std::string host_path;
  EXPECT_EQ(drives.resolve_file("TOOL.EXE", host_path), 0);
  EXPECT_EQ(host_path, c_ / "Work/Tool.exe");
  EXPECT_EQ(drives.resolve_file("C:\\WORK\\MISSING.EXE", host_path), 2);
  EXPECT_EQ(drives.resolve_file("C:\\NODIR\\TOOL.EXE", host_path), 3);
  EXPECT_EQ(drives.resolve_file("C:\\WORK", host_path), 5);
  EXPECT_EQ(drives.resolve_file("A:\\TOOL.EXE", host_path), 152);
  EXPECT_EQ(drives.resolve_file("Q:\\TOOL.EXE", host_path), 3);
}

}  // namespace
