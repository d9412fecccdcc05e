// The vesk binary end to end: the start-up screen, the parameters by
// position and the prompts, the walk and its order, Esc, DOS errors, and a
// failing write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/search/program_harness.h"
#include "tests/support/screen_snapshot.h"

namespace vesktest {
namespace {

// The names of the files searched, in order, from their "- " lines.
std::vector<std::string> searched_files(const std::string& output) {
  std::vector<std::string> names;
  for (std::size_t at = output.find("\r\n- "); at != std::string::npos; at = output.find("\r\n- ", at + 1)) {
    const std::size_t start = at + 4;
    const std::size_t end = output.find_first_of(" \r", start);
    names.push_back(output.substr(start, end - start));
  }
  return names;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using names = std::vector<std::string>;

TEST(VeskParameters, ByPositionOrAskedFor) {
  const std::string ask_case = "Forzo a Maiuscolo la Stringa (s/N)? > ";
  const std::string ask_subdirs = "Ricerco in SottoDirectory (S/n)? > ";
  struct parameter_case {
    std::vector<std::string> arguments;
    std::string keys;
    std::vector<std::string> shown;  // in this order, right after the start-up screen
    std::vector<std::string> not_shown;
    names searched;
    std::size_t extractions;
  };
  const std::vector<parameter_case> cases = {
      {{"ABC", "*.TXT", "/S"}, "\n", {ask_subdirs + "S\r\n"}, {ask_case}, {"A.TXT", "SUB\\B.TXT"}, 1},
      {{"ABC", "*.TXT", "-", "/S"}, "", {}, {ask_case, ask_subdirs}, {"A.TXT", "SUB\\B.TXT"}, 1},
      {{"ABC", "*.txt", "/u", "/s"}, "", {}, {ask_case, ask_subdirs}, {"A.TXT", "SUB\\B.TXT"}, 2},
      {{"ABC", "*.TXT", "/Ux", "-S"}, "", {}, {ask_case, ask_subdirs}, {"A.TXT"}, 0},
      {{"abc", "*.txt", "/U"}, "s", {ask_subdirs + "S\r\n"}, {ask_case}, {"A.TXT", "SUB\\B.TXT"}, 2},
      {{},
       "abc\n*.txt\nxq\nn",
       {"Stringa da Cercare (\"_\"=spazio) = abc\r\n", "Nome File da Controllare = *.txt\r\n",
        ask_case + "N\r\n", ask_subdirs + "N\r\n"},
       {},
       {"A.TXT"},
       1},
      {{}, "NEL_MEZZO\nN*\nSs", {}, {}, {"NOTE.DOC"}, 1},
      {{"NEL_MEZZO", "note", "-", "-"}, "", {}, {ask_case, ask_subdirs}, {"NOTE.DOC"}, 1},
      {{}, "\n", {"Stringa da Cercare (\"_\"=spazio) = \r\n"}, {"Nome File"}, {}, 0},
      {{}, "abc\n\n", {}, {ask_case}, {}, 0},
  };
  for (const parameter_case& c : cases) {
    testsupport::temp_dir dir;
    dir.write("A.TXT", "xx abc yy");
    dir.write("SUB/B.TXT", "zz ABC");
    dir.write("NOTE.DOC", "prima NEL MEZZO dopo");
    const program_result result = run_vesk(dir, {c.arguments, c.keys});
    std::string trace = "keys '" + c.keys + "', arguments:";
    for (const auto& a : c.arguments) trace += " " + a;
    EXPECT_EQ(result.exit_code, 0) << trace;
    ASSERT_EQ(result.output.rfind(start_screen(), 0), 0u) << trace << "\n" << result.output;
    std::string expected_prompts;
    for (const auto& s : c.shown) expected_prompts += s;
    EXPECT_EQ(result.output.substr(start_screen().size(), expected_prompts.size()), expected_prompts)
        << trace;
    for (const auto& s : c.not_shown) EXPECT_EQ(result.output.find(s), std::string::npos) << trace;
    EXPECT_EQ(searched_files(result.output), c.searched) << trace;
    std::size_t made = 0;
    while (dir.exists("ESTIRPAT.00" + std::to_string(made + 1))) ++made;
    EXPECT_EQ(made, c.extractions) << trace;
    if (c.searched == names{"NOTE.DOC"}) {
      EXPECT_EQ(dir.read("ESTIRPAT.001"), "NEL MEZZO dopo") << trace;
    }
  }
}

class VeskWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"A.TXT", "B.DAT", ".hid", "ESTIRPA.TXT", "ESTIRPAT.TXT", "ESTIRPAT",
                             "estirpat.lst", "SUB/B.TXT", "SUB/DEEP/C.TXT", ".hdir/E.TXT"}) {
      dir_.write(name, "nothing to see");
    }
    dir_.make_dir("DIR.TXT");
    ASSERT_EQ(::symlink((dir_ / "SUB").c_str(), (dir_ / "LINK").c_str()), 0);
  }
  testsupport::temp_dir dir_;
};

TEST_F(VeskWalk, FilesBeforeSubdirectoriesDepthFirst) {
  const program_result result = run_vesk(dir_, {{"needle", "*", "-", "/S"}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(searched_files(result.output), (names{".hid", "A.TXT", "B.DAT", "ESTIRPA.TXT", ".hdir\\E.TXT",
                                                  "SUB\\B.TXT", "SUB\\DEEP\\C.TXT"}));
  EXPECT_EQ(count_of(result.output, " - Stringa NON Trovata.\r\n"), 7u);
}

TEST_F(VeskWalk, FileSpecificationForms) {
  const struct {
    std::string spec;
    std::string cwd;
    names searched;
  } cases[] = {
      {"C:", "SUB", {"C:\\.hid", "C:\\A.TXT", "C:\\B.DAT", "C:\\ESTIRPA.TXT"}},
      {"A", "", {"A.TXT"}},
      {".DAT", "", {"B.DAT"}},
      {"sub/*.txt", "", {"SUB\\B.TXT"}},
      {"ESTIRPAT.TXT", "", {}},
      {"ESTIRPAT.*", "", {}},
  };
  for (const auto& c : cases) {
    const program_result result = run_vesk(dir_, {{"needle", c.spec, "-", "-"}, "", c.cwd});
    EXPECT_EQ(result.exit_code, 0) << c.spec;
    EXPECT_EQ(searched_files(result.output), c.searched) << c.spec;
  }
}

// ESC or the 8-bit CSI (U+009B) in a name shows as "?" on its file line; the
// file is still opened by its own name and searched.
TEST(VeskNames, ControlCharactersShowAsQuestionMarks) {
  testsupport::temp_dir dir;
  dir.write("x\x1b[2Jy.TXT", "a needle");
  dir.write("SUB/c\302\2332J.TXT", "no");
  dir.write("d\x7f.TXT", "no");
  const program_result result = run_vesk(dir, {{"needle", "*.TXT", "-", "/S"}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(searched_files(result.output), (names{"d?.TXT", "x?[2Jy.TXT", "SUB\\c?2J.TXT"}));
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("\xC2\x9B"), std::string::npos) << result.output;
  EXPECT_EQ(count_of(result.output, " - Stringa NON Trovata.\r\n"), 2u);
  EXPECT_EQ(dir.read("ESTIRPAT.001"), "needle");
}

TEST_F(VeskWalk, EscStopsAfterTheCurrentFile) {
  const program_result result = run_vesk(dir_, {{"needle", "*.TXT", "-", "/S"}, "\x1b"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(searched_files(result.output), names{"A.TXT"}) << result.output;
  EXPECT_EQ(result.output.substr(result.output.size() - 23), "Programma Interrotto!\r\n");
  EXPECT_EQ(count_of(result.output, "Programma Interrotto!"), 1u);
}

TEST(VeskEsc, ReadThreeLevelsDownStopsEveryLevel) {
  testsupport::temp_dir dir;
  dir.write("L1/Y.TXT", "y");
  dir.write("L1/L2/X.TXT", "x");
  dir.write("L1/L2/L3/2.TXT", "2");
  dir.write("L1/L2/M2/W.TXT", "w");
  dir.write("M1/Z.TXT", "z");
  // The beep after the failed open moves the clock past the Esc.
  ASSERT_EQ(::mkfifo((dir / "L1/L2/L3/1.TXT").c_str(), 0644), 0);
  testsupport::temp_dir logs;
  program_run run{{"needle", "*.TXT", "-", "/S"}};
  run.key_schedule = "1000 Esc\n";
  const program_result result = run_vesk(dir, run, logs.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(searched_files(result.output), (names{"L1\\Y.TXT", "L1\\L2\\X.TXT", "L1\\L2\\L3\\1.TXT"}));
  const std::string tail = " - Stringa NON Trovata.\r\nProgramma Interrotto!\r\n";
  EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
  EXPECT_EQ(count_of(result.output, "Programma Interrotto!"), 1u);
}

TEST(VeskErrors, DirectorySearchErrorsAreReported) {
  testsupport::temp_dir dir;
  dir.write("A.TXT", "abc");
  for (const auto& subdirs : {"-", "/S"}) {
    const program_result result = run_vesk(dir, {{"abc", "NODIR\\*.*", "-", subdirs}});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, start_screen() + "Errore Dos N.3: Percorso Non Trovato\r\n") << subdirs;
  }
  // A code without a text leaves the line open: drive A is not ready.
  program_run not_ready{{"abc", "A:*.*", "-", "-"}};
  not_ready.extra_drives = ";A=" + dir.path() + "/no-disk";
  const program_result result = run_vesk(dir, not_ready);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, start_screen() + "Errore Dos N.152: ");
}

// With /S, a subdirectory that cannot be searched (no permission, or a path
// too long for its search pattern) is reported where it stands, and the
// walk goes on with the next one: nothing is left out without a word.
TEST(VeskErrors, SubdirectoriesThatCannotBeSearchedAreReported) {
  testsupport::temp_dir dir;
  const std::string long_part(60, 'p');
  // DEEP and its four parts of 60 make a path of 248 characters: its files
  // can still be named, its subdirectory's pattern "...\\XXXXXXXX\\*.*" cannot.
  const std::string deep = "DEEP/" + long_part + "/" + long_part + "/" + long_part + "/" + long_part;
  for (const std::string& file :
       names{"CLOSED/A.TXT", "OPEN/B.TXT", deep + "/C.TXT", deep + "/XXXXXXXX/D.TXT"}) {
    dir.write(file, "nothing to see");
  }
  testsupport::give_to_unprivileged(dir.path());
  ASSERT_EQ(::chmod((dir / "CLOSED").c_str(), 0), 0);
  program_run run{{"needle", "*.*", "-", "/S"}};
  run.unprivileged = true;
  const program_result result = run_vesk(dir, run);
  ::chmod((dir / "CLOSED").c_str(), 0755);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  const std::string deep_dos = "DEEP\\" + long_part + "\\" + long_part + "\\" + long_part + "\\" + long_part;
  EXPECT_EQ(searched_files(result.output), (names{deep_dos + "\\C.TXT", "OPEN\\B.TXT"})) << result.output;
  const std::size_t denied = result.output.find("Errore Dos N.5: Accesso Negato\r\n");
  const std::size_t too_long = result.output.find("Errore Dos N.3: Percorso Non Trovato\r\n");
  EXPECT_NE(denied, std::string::npos) << result.output;
  EXPECT_NE(too_long, std::string::npos) << result.output;
  // In walk order: CLOSED, then DEEP and its subdirectory, then OPEN.
  EXPECT_LT(denied, result.output.find("C.TXT"));
  EXPECT_LT(too_long, result.output.find("OPEN\\B.TXT"));
}

// A subdirectory swapped for a link to another tree while the walk is busy
// in its sibling (after the walk listed both) is not searched through the
// link: it is reported as a path that is gone, and nothing of the other
// tree is searched.
TEST(VeskWalkSafety, ADirectorySwappedForALinkDuringTheWalkIsNotEntered) {
  testsupport::temp_dir dir;
  // A's file lines fill more than the output pipe holds: the run waits in A
  // while the directory is swapped.
  for (int i = 0; i < 200; ++i) dir.write("T/A/" + std::string(200, 'a') + std::to_string(i) + ".TXT", "no");
  dir.write("T/B/REAL.TXT", "XY");
  dir.write("OUT/SECRET.TXT", "XY");
  dir.write("OUT/X/DEEP.TXT", "XY");
  testsupport::run_options options =
      testsupport::drive_run_options("C=" + dir.path(), dir.path(), {"XY", "T\\*.TXT", "-", "/S"});
  options.pause_at = "- T\\A\\";
  options.at_pause = [&dir] {
    const std::string command =
        "rm -r '" + dir / "T/B" + "' && ln -s '" + dir / "OUT" + "' '" + dir / "T/B" + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  };
  const auto result = testsupport::run_program(testsupport::program_path("vesk"), options);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  const names searched = searched_files(result.output);
  ASSERT_EQ(searched.size(), 200u) << result.output;
  EXPECT_EQ(result.output.find("SECRET"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("DEEP"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(".TXT - Stringa NON Trovata.\r\nErrore Dos N.3: Percorso Non Trovato\r\n"),
            std::string::npos)
      << result.output.substr(result.output.size() - 400);
  EXPECT_FALSE(dir.exists("ESTIRPAT.001"));
}

// A directory that can be listed but not searched (read permission without
// execute) is refused as a whole, like one that cannot be listed: reported,
// and nothing in it or below it is searched.
TEST(VeskErrors, ADirectoryThatCanBeListedButNotEnteredIsReported) {
  for (const mode_t mode : {0644, 0600, 0}) {
    SCOPED_TRACE(mode);
    testsupport::temp_dir dir;
    dir.write("D/A.TXT", "XY");
    dir.write("D/SUB/B.TXT", "XY");
    testsupport::give_to_unprivileged(dir.path());
    ASSERT_EQ(::chmod((dir / "D").c_str(), mode), 0);
    for (const auto& arguments : {names{"XY", "D\\*.TXT", "-", "-"}, names{"XY", "*.TXT", "-", "/S"}}) {
      program_run run{arguments};
      run.unprivileged = true;
      const program_result result = run_vesk(dir, run);
      EXPECT_EQ(result.exit_code, 0) << result.errors;
      EXPECT_EQ(result.output, start_screen() + "Errore Dos N.5: Accesso Negato\r\n") << arguments[1];
    }
    ::chmod((dir / "D").c_str(), 0755);
  }
}

// A directory read that breaks off, or an entry whose status cannot be
// taken, ends the search with the host's failure (EIO: not ready, 152)
// after the files that could be listed, never as a clean end.
TEST(VeskErrors, AListingCutShortByAHostFailureIsReported) {
  const struct {
    const char* what;
    const char* variable;
    const char* value;  // below the temp directory, or a name
    names searched;
  } cases[] = {
      {"a directory read that breaks off", "DOSSUITE_FAULT_READDIR", "D", {}},
      {"an entry whose status cannot be taken", "DOSSUITE_FAULT_STAT", "B.TXT", {"D\\A.TXT", "D\\C.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::temp_dir dir;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) dir.write(std::string("D/") + name, "nothing");
    testsupport::run_options options =
        testsupport::drive_run_options("C=" + dir.path(), dir.path(), {"XY", "D\\*.TXT", "-", "-"});
    options.env["LD_PRELOAD"] = std::string(HELPER_DIR) + "/libfault_shim.so";
    options.env[c.variable] = std::string(c.variable) == "DOSSUITE_FAULT_READDIR" ? dir / c.value : c.value;
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    const auto result = testsupport::run_program(testsupport::program_path("vesk"), options);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    const names searched = searched_files(result.output);
    if (c.searched.empty()) {
      EXPECT_LE(searched.size(), 1u) << result.output;  // the one name read before the failure
    } else {
      EXPECT_EQ(searched, c.searched) << result.output;
    }
    const std::string report = "Errore Dos N.152: ";
    ASSERT_GE(result.output.size(), report.size());
    EXPECT_EQ(result.output.substr(result.output.size() - report.size()), report) << result.output;
  }
}

// A host that refuses statx (an older container's sandbox): the listing
// takes each entry's status the older way, and the walk is as anywhere.
TEST(VeskFiles, AHostWithoutStatxListsAsAnyOther) {
  testsupport::temp_dir dir;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) dir.write(std::string("D/") + name, "XY qui");
  testsupport::run_options options =
      testsupport::drive_run_options("C=" + dir.path(), dir.path(), {"XY", "D\\*.TXT", "-", "-"});
  options.env["LD_PRELOAD"] = std::string(HELPER_DIR) + "/libfault_shim.so";
  options.env["DOSSUITE_FAULT_STATX"] = "1";
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
  const auto result = testsupport::run_program(testsupport::program_path("vesk"), options);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(searched_files(result.output), (names{"D\\A.TXT", "D\\B.TXT", "D\\C.TXT"})) << result.output;
  EXPECT_TRUE(dir.exists("ESTIRPAT.003")) << result.output;
}

// A file whose host length says nothing of its contents (a /proc file says
// 0, and gives its text a page at a time) is read until a read gives
// nothing: every occurrence is found, not only those of its first page.
TEST(VeskFiles, AFileThatReportsNoLengthIsReadToItsEnd) {
  testsupport::temp_dir dir;
  dir.write("shared.bin", std::string(4096, 's'));
  const int fd = ::open((dir / "shared.bin").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Shared mappings of one page of the file, never merged: one "rw-s" line each.
  std::vector<void*> mappings;
  for (int i = 0; i < 300; ++i) {
    void* at = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(at, MAP_FAILED);
    mappings.push_back(at);
  }
  const std::string maps = testsupport::read_file("/proc/self/maps");
  const std::size_t expected = count_of(maps, "rw-s");
  ASSERT_GE(maps.size(), 3 * 4096u);
  ASSERT_GE(expected, 300u);
  program_run run{{"rw-s", "P:\\" + std::to_string(::getpid()) + "\\MAPS", "-", "-"}};
  run.extra_drives = ";P=/proc";
  const program_result result = run_vesk(dir, run);
  for (void* at : mappings) ::munmap(at, 4096);
  ::close(fd);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(count_of(result.output, "     --> ESTIRPAT."), expected) << result.output.substr(0, 2000);
}

// Standard output or standard error redirected into the directory being
// searched: the walk passes over that file (also through a link to it), as
// over its extraction files, and searches everything else.
TEST(VeskWalkSafety, ItsOwnRedirectedOutputIsNotSearched) {
  const struct {
    const char* redirection;
    const char* log;  // the file that gets the file lines
  } cases[] = {
      {"> RISULTATI.TXT", "RISULTATI.TXT"},
      {"2> ERRORI.TXT > LOG.OUT", "LOG.OUT"},
      {"> sub/LOG.OUT", "sub/LOG.OUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirection);
    testsupport::temp_dir dir;
    dir.write("FATTURA.TXT", "una fattura");
    dir.make_dir("sub");
    ::symlink("../RISULTATI.TXT", (dir / "sub/LINK.TXT").c_str());
    ::symlink("LOG.OUT", (dir / "sub/LINK2.TXT").c_str());
    const std::string command =
        "exec '" + testsupport::program_path("vesk") + "' fattura '*.TXT' /U /S " + c.redirection;
    testsupport::run_options options =
        testsupport::drive_run_options("C=" + dir.path(), dir.path(), {"-c", command});
    const auto result = testsupport::run_program("/bin/sh", options);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    const std::string log = dir.read(c.log);
    EXPECT_EQ(searched_files(log), names{"FATTURA.TXT"}) << log;
    EXPECT_TRUE(dir.exists("ESTIRPAT.001"));
    EXPECT_FALSE(dir.exists("ESTIRPAT.002")) << log;
  }
}

// The same where the walk reads ahead: the files of the top directory set
// the threads going, and they list sub, where the output goes, before the
// walk comes to it; the walk still passes over that file there.
TEST(VeskWalkSafety, ItsOwnOutputIsNotSearchedWhereTheWalkReadsAhead) {
  testsupport::temp_dir dir;
  names expected;
  for (int i = 0; i < 8; ++i) {
    dir.write("A" + std::to_string(i) + ".TXT", "niente qui");
    expected.push_back("A" + std::to_string(i) + ".TXT");
  }
  for (int i = 0; i < 8; ++i) {
    dir.write("sub/B" + std::to_string(i) + ".TXT", "niente qui");
    expected.push_back("sub\\B" + std::to_string(i) + ".TXT");
  }
  const std::string command =
      "exec '" + testsupport::program_path("vesk") + "' fattura '*.TXT' /U /S > sub/RISULTATI.TXT";
  const auto result = testsupport::run_program(
      "/bin/sh", testsupport::drive_run_options("C=" + dir.path(), dir.path(), {"-c", command}));
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  const std::string log = dir.read("sub/RISULTATI.TXT");
  EXPECT_EQ(searched_files(log), expected) << log;
}

TEST(VeskErrors, FailingWriteKeepsWhatWasWrittenAndGoesOn) {
  testsupport::temp_dir dir;
  // Its first extraction file fails while it is written, past the write-behind block.
  const std::string big = "AB" + std::string(600000, 'x') + "AB" + std::string(10, 'y');
  dir.write("BIG.TXT", big);
  dir.write("SMALL.TXT", "AB1");
  // Its one extraction file fails only when it is closed at the end.
  const std::string tail = "AB" + std::string(60000, 'z');
  dir.write("TAIL.TXT", tail);
  dir.make_dir("out");
  testsupport::temp_dir logs;
  program_run run{{"AB", "C:\\*.TXT", "-", "-"}, "", "out"};
  run.file_size_limit = 50000;
  const program_result result = run_vesk(dir, run, logs.path());
  EXPECT_EQ(result.exit_code, 0);
  using namespace std::string_literals;
  EXPECT_NE(result.output.find("\r\n- C:\\BIG.TXT\r\n     --> ESTIRPAT.001\0"
                               "     - ERRORE Scrivendo su File di Estirpazione.\r\n- C:\\SMALL.TXT"s),
            std::string::npos)
      << result.output;
  const std::string first = dir.read("out/ESTIRPAT.001");
  EXPECT_EQ(first.size(), 50000u);
  EXPECT_EQ(first, big.substr(0, 50000));
  EXPECT_EQ(dir.read("out/ESTIRPAT.002"), "AB1");
  EXPECT_NE(result.output.find("\r\n- C:\\TAIL.TXT\r\n     --> ESTIRPAT.003\0"
                               "     - ERRORE Scrivendo su File di Estirpazione."s),
            std::string::npos)
      << result.output;
  EXPECT_EQ(dir.read("out/ESTIRPAT.003"), tail.substr(0, 50000));
  const auto speaker = testsupport::read_speaker_log(logs / "speaker");
  ASSERT_EQ(speaker.size(), 4u);  // two beeps, each a tone and its end
  EXPECT_EQ(speaker[0].hz, 1000u);
  EXPECT_EQ(speaker[1].ms - speaker[0].ms, 1000);
}

TEST(VeskScreen, HighIntensityFromTheBoxOn) {
  testsupport::temp_dir dir;
  testsupport::temp_dir logs;
  program_run run{{"abc", "*.TXT", "-"}};
  run.key_schedule = "0 \"s\"\n";
  const program_result result = run_vesk(dir, run, logs.path());
  EXPECT_EQ(result.exit_code, 0);
  const auto snapshots = testsupport::read_snapshots(logs / "screen");
  ASSERT_GE(snapshots.size(), 2u);
  const auto& asked = snapshots.front();
  ASSERT_GE(asked.rows.size(), 12u);
  EXPECT_EQ(asked.rows[2], "\u2502  V.E.S.K.: CERCA STRINGA NEI FILE E   \u2502");
  EXPECT_EQ(asked.attribute_at(1, 2), 0x0f);
  EXPECT_EQ(asked.attribute_at(1, 12), 0x0f);  // the prompt
  EXPECT_EQ(asked.rows[11], "Ricerco in SottoDirectory (S/n)? >");
}

}  // namespace
}  // namespace vesktest
