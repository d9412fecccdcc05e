// The engine's rule on the cases that show it, its console lines, the choice
// of free extraction names, and each failure on its file's line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/search/engine_harness.h"
#include "tests/search/reference_rule.h"

namespace vesktest {
namespace {

using files = std::vector<std::string>;
using namespace std::string_literals;

// Gives an empty string when n is 0.
std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// One input and the files it must yield. `expected` holds the contents of the extraction files in
// the order they are made; an empty list means that no file may appear.
struct rule_case {
  std::string what;
  std::string data;
  std::string pattern;
  bool ignore_case;
  files expected;
};

// The rule is not a plain substring search. AAB is not found in AAAB, though it stands at the
// second character, and AAAAA holds AAA at offsets 0 and 2 but not at 1, which gives AA and AAA.
// Occurrences may share a character: in ABABA the middle A ends the first ABA and starts the
// second, so the first file stops before it and holds AB.
std::vector<rule_case> rule_cases() {
  // 127 pairs and the "!" make 2 * 127 + 1 = 255. The "!" occurs only at the end, so the pattern
  // cannot overlap itself.
  const std::string long_pattern = repeat("Zq", 127) + "!";  // 255 characters
  const std::string gap(30000, 'x');
  // NEEDLE has two characters up to byte 33000 and four after it. The later ABAB case, behind
  // 32999 dots, splits its first AB at the same point: A is byte 33000 and B is byte 33001.
  std::string across = std::string(32998, '.') + "NEEDLE" + "tail";  // bytes 32999-33004
  // Each ABX matches two characters and then fails. Those two still belong to the file being
  // written, so the first file must be all of the data but the last six bytes: 3 + 6 * 5003 =
  // 30021 bytes.
  std::string near_misses = "ABC" + repeat("ABX" + std::string(5000, '-'), 6) + "ABC" + "end";
  // With case ignored, the matched text is not copied from the data: for abc in xxabcyy the file
  // starts with AB, the upper-cased pattern without its last character, and goes on with c from
  // the data. The NUL case gives explicit lengths, because a string built from a bare literal
  // would end at the first NUL.
  return {
      {"empty file", "", "ABC", false, {}},
      {"no occurrence", "just some text\n", "ABC", false, {}},
      {"at the very start", "ABCdef", "ABC", false, {"ABCdef"}},
      {"text before the first is dropped", "xyABCz", "ABC", false, {"ABCz"}},
      {"ABAB for AB", "ABAB", "AB", false, {"AB", "AB"}},
      {"ABABA for ABA", "ABABA", "ABA", false, {"AB", "ABA"}},
      {"AAAAA for AAA", "AAAAA", "AAA", false, {"AA", "AAA"}},
      {"AAAB has no AAB", "AAAB", "AAB", false, {}},
      {"one character", "aXbXc", "X", false, {"Xb", "Xc"}},
      {"ignore case takes the prefix from the pattern", "xxabcyy", "abc", true, {"ABcyy"}},
      {"case kept without the flag", "xxabcyy", "abc", false, {"abcyy"}},
      {"case differs without the flag", "xxABCyy", "abc", false, {}},
      {"accented letters are not folded", "\xE0\xC0", "\xE0", true, {"\xE0\xC0"}},
      {"pattern longer than the file", "AB", "ABC", false, {}},
      {"NUL bytes are data",
       std::string("a\0b\0c", 5),
       std::string("\0", 1),
       false,
       {std::string("\0b", 2), std::string("\0c", 2)}},
      {"a 255-character pattern",
       "<" + long_pattern + gap + long_pattern + ">",
       long_pattern,
       false,
       {long_pattern + gap, long_pattern + ">"}},
      {"across the block boundary", across, "NEEDLE", false, {"NEEDLEtail"}},
      {"an occurrence right after one across the boundary",
       std::string(32999, '.') + "ABAB",
       "AB",
       false,
       {"AB", "AB"}},
      {"longer than the write buffer",
       "AB" + std::string(50000, 'y') + "AB" + std::string(23000, 'z'),
       "AB",
       false,
       {"AB" + std::string(50000, 'y'), "AB" + std::string(23000, 'z')}},
      {"failed partial matches while a file is open",
       near_misses,
       "ABC",
       false,
       {near_misses.substr(0, near_misses.size() - 6), "ABCend"}},
  };
}

TEST(EngineRule, CasesThatShowTheRule) {
  engine_harness engine;
  ASSERT_TRUE(engine.start());
  for (const rule_case& c : rule_cases()) {
    // The yardstick agrees with the expected files, and so does the engine.
    ASSERT_EQ(reference_extractions(c.data, c.pattern, c.ignore_case), c.expected) << c.what;
    // The same name serves every case, so each write must replace the data of the case before.
    engine.write("CASE.TXT", c.data);
    engine.run(c.pattern, "CASE.TXT", c.ignore_case);
    const auto made = engine.extractions();
    // The sizes must agree before the loop, which indexes `expected` by the position in `made`.
    ASSERT_EQ(made.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(made[i].first, extraction_name(static_cast<int>(i) + 1)) << c.what;
      EXPECT_EQ(made[i].second, c.expected[i]) << c.what << ", file " << i + 1;
    }
    // Names in use are skipped, so files left here would make the next case start above 001 and
    // fail the name check.
    engine.remove_extractions();
  }
  // Finding nothing is no error: the cases without an occurrence do not beep either.
  EXPECT_EQ(engine.beeps(), 0);
}

TEST(EngineConsole, FileLineArrowsAndNotFound) {
  engine_harness engine;
  engine.write("LETTERA.TXT", "Caro X, ti scrivo. X saluti");
  engine.write("ALTRA.TXT", "niente");
  ASSERT_TRUE(engine.start());
  engine.run("X", "LETTERA.TXT", false);
  engine.run("X", "ALTRA.TXT", false);
  // A NUL follows each extraction name on the console. The s suffix keeps it in the expected
  // string, which would otherwise end at the first one.
  EXPECT_EQ(engine.shown(),
            "\r\n- LETTERA.TXT\r\n     --> ESTIRPAT.001\0\r\n     --> ESTIRPAT.002\0"
            "\r\n- ALTRA.TXT - Stringa NON Trovata.\r\n"s);
}

TEST(EngineNames, ProbingSkipsEveryNameInUse) {
  engine_harness engine;
  engine.write("ESTIRPAT.001", "old one");
  engine.write("ESTIRPAT.003", "old three");
  engine.write("A.TXT", "-AB1AB2AB3");
  engine.write("B.TXT", "AB4AB5");
  ASSERT_TRUE(engine.start());
  // 001 and 003 are in use, so the three pieces go to 002, 004 and 005. The dash before the first
  // AB is in none of them.
  engine.run("AB", "A.TXT", false);
  engine.run("AB", "B.TXT", false);
  EXPECT_EQ(engine.read("ESTIRPAT.001"), "old one");
  EXPECT_EQ(engine.read("ESTIRPAT.002"), "AB1");
  EXPECT_EQ(engine.read("ESTIRPAT.003"), "old three");
  EXPECT_EQ(engine.read("ESTIRPAT.004"), "AB2");
  EXPECT_EQ(engine.read("ESTIRPAT.005"), "AB3");
  // Every call probes from 001 again: the second file fills the gaps it finds.
  EXPECT_EQ(engine.read("ESTIRPAT.006"), "AB4");
  EXPECT_EQ(engine.read("ESTIRPAT.007"), "AB5");
}

// Any directory entry makes a name taken, whatever it is: it is never
// opened, emptied, followed or changed.
TEST(EngineNames, EveryKindOfEntryMakesTheNameTaken) {
  engine_harness engine;
  const std::string work = engine.work_dir();
  // A probe that opened the name could block here, since a FIFO opened in one direction waits for
  // its other end.
  ASSERT_EQ(::mkfifo((work + "/ESTIRPAT.001").c_str(), 0644), 0);
  engine.root().make_dir("work/ESTIRPAT.002");
  engine.write("ESTIRPAT.003", "kept");
  ::chmod((work + "/ESTIRPAT.003").c_str(), 0000);
  // Links: one that leads nowhere, one to a directory, one to a file.
  ASSERT_EQ(::symlink((work + "/elsewhere").c_str(), (work + "/ESTIRPAT.004").c_str()), 0);
  // The targets of these two links are themselves entries of this test, so a probe that followed a
  // link would reach the directory 002 or the file 003.
  ASSERT_EQ(::symlink((work + "/ESTIRPAT.002").c_str(), (work + "/ESTIRPAT.005").c_str()), 0);
  ASSERT_EQ(::symlink((work + "/ESTIRPAT.003").c_str(), (work + "/ESTIRPAT.006").c_str()), 0);
  // Names are compared without regard to case, so this lower-case entry takes 007 and leaves 008
  // as the first free name.
  engine.write("estirpat.007", "other case");
  engine.write("A.TXT", "AB1AB2");
  ASSERT_TRUE(engine.start());
  engine.run("AB", "A.TXT", false);
  struct stat info {};
  ASSERT_EQ(::lstat((work + "/ESTIRPAT.001").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(std::filesystem::is_directory(work + "/ESTIRPAT.002"));
  ::chmod((work + "/ESTIRPAT.003").c_str(), 0644);
  // The mode is put back first, because 0000 would keep an ordinary user from reading the file.
  EXPECT_EQ(engine.read("ESTIRPAT.003"), "kept");
  // Creating a file through the dangling link 004 would have made its target.
  EXPECT_FALSE(engine.exists("elsewhere"));
  for (const char* link : {"ESTIRPAT.004", "ESTIRPAT.005", "ESTIRPAT.006"}) {
    // lstat looks at the link itself; stat would report on the target, and fail for 004.
    ASSERT_EQ(::lstat((work + "/" + link).c_str(), &info), 0) << link;
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
  }
  EXPECT_EQ(engine.read("estirpat.007"), "other case");
  EXPECT_EQ(engine.read("ESTIRPAT.008"), "AB1");
  EXPECT_EQ(engine.read("ESTIRPAT.009"), "AB2");
  EXPECT_EQ(engine.shown(), "\r\n- A.TXT\r\n     --> ESTIRPAT.008\0\r\n     --> ESTIRPAT.009\0"s);
  EXPECT_EQ(engine.beeps(), 0);
}

// A name taken by another program between the probe and the create: the
// create fails; what holds the name is left as it is.
TEST(EngineNames, ANameTakenAfterTheProbeIsNeverOverwritten) {
  engine_harness engine;
  ASSERT_TRUE(engine.start());
  // The layer's index of the directory has seen no ESTIRPAT.001; another
  // program makes a link of that name within the same clock tick.
  EXPECT_EQ(dos::name_status("ESTIRPAT.001"), dos::error_file_not_found);
  ASSERT_EQ(
      ::symlink((engine.work_dir() + "/elsewhere").c_str(), (engine.work_dir() + "/ESTIRPAT.001").c_str()),
      0);
  dos::dos_handle handle = -1;
  // The create itself must refuse an existing name, as the probe's answer is already out of date.
  // The link leads nowhere, so a create that followed it would succeed and leave a file at its
  // target.
  EXPECT_EQ(dos::create_new_handle("ESTIRPAT.001", handle), dos::error_file_exists);
  EXPECT_FALSE(engine.exists("elsewhere"));
}

TEST(EngineNames, AllNamesTakenIsReportedOncePerFile) {
  engine_harness engine;
  for (int n = 1; n <= 999; ++n) engine.write(extraction_name(n), "x");
  engine.write("A.TXT", "AB1AB2");
  engine.write("B.TXT", "AB3");
  ASSERT_TRUE(engine.start());
  engine.run("AB", "A.TXT", false);
  engine.run("AB", "B.TXT", false);
  // A.TXT has two occurrences but gets one message: the engine gives up on a file at the first
  // piece it finds no name for.
  EXPECT_EQ(engine.shown(),
            "\r\n- A.TXT ERRORE: Nessun Nome di Estirpazione Libero!"
            "\r\n- B.TXT ERRORE: Nessun Nome di Estirpazione Libero!");
  EXPECT_EQ(engine.beeps(), 2);
  for (int n = 1; n <= 999; ++n) ASSERT_EQ(engine.read(extraction_name(n)), "x");
}

TEST(EngineFailures, FilesThatCannotBeOpenedOrRead) {
  engine_harness engine;
  ASSERT_EQ(::mkfifo((engine.work_dir() + "/PIPE").c_str(), 0644), 0);
  // /proc/self/mem opens as a plain file, and reading its first bytes fails.
  ASSERT_TRUE(engine.start(";P=/proc/self"));
  engine.run("AB", "DATI.BIN", false);
  engine.run("AB", "PIPE", false);
  engine.run("AB", "P:\\mem", false);
  // DATI.BIN was never written, and the FIFO is refused at opening instead of being waited on. A
  // file that fails still gets the closing words for a string not found.
  EXPECT_EQ(engine.shown(),
            "\r\n- DATI.BIN     - ERRORE Aprendo il File. - Stringa NON Trovata.\r\n"
            "\r\n- PIPE     - ERRORE Aprendo il File. - Stringa NON Trovata.\r\n"
            "\r\n- P:\\mem     - ERRORE Leggendo dal File. - Stringa NON Trovata.\r\n");
  EXPECT_EQ(engine.beeps(), 3);
  EXPECT_TRUE(engine.extractions().empty());
}

TEST(EngineFailures, ReadOnlyCurrentDirectory) {
  engine_harness engine;
  // The file has to exist before the directory loses its write permission, as mode 0555 allows no
  // new entries.
  engine.write("A.TXT", "AB1AB2");
  ::chmod(engine.work_dir().c_str(), 0555);
  ASSERT_TRUE(engine.start());
  engine.run("AB", "A.TXT", false);
  ::chmod(engine.work_dir().c_str(), 0755);
  // The arrow and the name with its NUL come before the error, on one line. The second occurrence
  // adds neither a name nor another error.
  EXPECT_EQ(engine.shown(),
            "\r\n- A.TXT\r\n     --> ESTIRPAT.001\0     - ERRORE Scrivendo su File di Estirpazione."s);
  EXPECT_EQ(engine.beeps(), 1);
  EXPECT_TRUE(engine.extractions().empty());
}

}  // namespace
}  // namespace vesktest
