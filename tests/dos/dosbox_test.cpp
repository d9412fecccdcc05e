// The shared program cases against the DOS programs in DOSBox: one session
// per program (the sessions run side by side as separate tests), every case
// compared with its table entry and with the host run of the same case:
// exit code, every screen (text, attributes, cursor) and, for Kelvaro, the
// standard output byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/cases/case_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using programcases::case_result;
using programcases::fixture_file;
using programcases::program_case;

std::vector<program_case> cases_of(const std::string& program) {
  std::vector<program_case> out;
  for (const program_case& c : programcases::all_cases()) {
    if (c.program == program) out.push_back(c);
  }
  return out;
}

void expect_same_screens(const case_result& dos, const case_result& host, const std::string& id) {
  ASSERT_EQ(dos.screens.size(), host.screens.size()) << id << ": number of screens";
  for (std::size_t i = 0; i < dos.screens.size(); ++i) {
    const auto& d = dos.screens[i];
    const auto& h = host.screens[i];
    EXPECT_EQ(d.rows, h.rows) << id << ": text of screen " << i + 1;
    EXPECT_EQ(d.attributes, h.attributes) << id << ": attributes of screen " << i + 1;
    EXPECT_EQ(d.cursor_x, h.cursor_x) << id << ": cursor column of screen " << i + 1;
    EXPECT_EQ(d.cursor_y, h.cursor_y) << id << ": cursor row of screen " << i + 1;
  }
}

// vesk's extraction files, name by name and byte for byte (a difference is
// reported by its place, not by printing files of 70 KB).
void expect_same_files(const case_result& dos, const case_result& host, const std::string& id) {
  std::vector<std::string> dos_names;
  std::vector<std::string> host_names;
  for (const auto& [name, bytes] : dos.extraction_files) dos_names.push_back(name);
  for (const auto& [name, bytes] : host.extraction_files) host_names.push_back(name);
  ASSERT_EQ(dos_names, host_names) << id << ": extraction files";
  for (const auto& [name, bytes] : dos.extraction_files) {
    const std::string& other = host.extraction_files.at(name);
    EXPECT_EQ(bytes.size(), other.size()) << id << ": size of " << name;
    std::size_t at = 0;
    while (at < bytes.size() && at < other.size() && bytes[at] == other[at]) ++at;
    EXPECT_TRUE(at == bytes.size() && at == other.size()) << id << ": " << name << " differs at byte " << at;
  }
}

void run_session(const std::vector<std::string>& programs) {
  // DOSBox is part of the test set-up (scripts/setup.sh installs it): its
  // absence is a failure, never a silent skip.
  ASSERT_TRUE(programcases::dosbox_available()) << "dosbox is not installed; scripts/setup.sh installs it";
  std::vector<program_case> cases;
  for (const std::string& p : programs) {
    for (const program_case& c : cases_of(p)) cases.push_back(c);
  }
  ASSERT_FALSE(cases.empty());
  testsupport::temp_dir dos_drive;
  double seconds = 0;
  const std::vector<case_result> dos =
      programcases::run_in_dosbox(dos_drive.path(), DOS_PROGRAM_DIR, cases, seconds);
  std::printf("DOSBox session of %zu cases: %.2f s\n", cases.size(), seconds);
  ASSERT_EQ(dos.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const program_case& c = cases[i];
    const case_result& d = dos[i];
    EXPECT_EQ(d.problem, "") << c.id;
    EXPECT_EQ(d.exit_code, c.exit_code) << c.id;
    ASSERT_FALSE(d.screens.empty()) << c.id << ": no screen";
    EXPECT_EQ(programcases::used_rows(d.screens.back()), c.screen) << c.id;

    testsupport::temp_dir host_drive;
    programcases::build_case(host_drive.path(), c, false);
    const case_result h = programcases::run_on_host(host_drive.path(), c);
    EXPECT_EQ(d.exit_code, h.exit_code) << c.id;
    expect_same_screens(d, h, c.id);
    expect_same_files(d, h, c.id);
    if (c.standard_output) {
      EXPECT_EQ(d.output, h.output) << c.id << ": standard output";
    }
  }
}

// One case of its own in a DOSBox session; its result, with the rows of its
// last screen in rows. A failed assertion leaves result.problem set.
case_result run_alone(const program_case& c, std::vector<std::string>& rows) {
  case_result result;
  result.problem = "not run";
  [&] {
    ASSERT_TRUE(programcases::dosbox_available()) << "dosbox is not installed; scripts/setup.sh installs it";
    testsupport::temp_dir dos_drive;
    double seconds = 0;
    const std::vector<case_result> dos =
        programcases::run_in_dosbox(dos_drive.path(), DOS_PROGRAM_DIR, {c}, seconds);
    ASSERT_EQ(dos.size(), 1U);
    ASSERT_FALSE(dos[0].screens.empty()) << c.id << ": no screen";
    result = dos[0];
    rows = programcases::used_rows(result.screens.back());
  }();
  return result;
}

// VESK.EXE: the engine's cases across the block and buffer boundaries,
// ignore-case, names taken before, the walk eight levels deep, a missing
// directory, the help with a key schedule.
TEST(DosBox, VeskAsOnTheHost) {
  run_session({"vesk"});
}

TEST(DosBox, KelvaroAsOnTheHost) {
  run_session({"Kelvaro"});
}

TEST(DosBox, TarvekAsOnTheHost) {
  run_session({"Tarvek"});
}

TEST(DosBox, DriveRunnersAsOnTheHost) {
  run_session({"Orvantel", "Brintova"});
}

TEST(DosBox, SeamProbeAsOnTheHost) {
  run_session({"Seamprob"});
}

// DOS's own limit of a command tail: one of more than 126 characters is never
// cut to fit (that would hand over a shortened argument), the start fails
// with DOS error 10. The host takes up to 255, so this one is DOS-only.
TEST(DosBox, ATailThatDoesNotFitDosIsRefused) {
  const std::string long_word(58, 'A');
  program_case c;
  c.id = "L01";
  c.program = "Tarvek";
  // Tarvek's own tail takes 125 characters; the interpreter's gets " /C " more.
  c.arguments = {"ECHO", long_word, long_word};
  std::vector<std::string> rows;
  const case_result dos = run_alone(c, rows);
  ASSERT_EQ(dos.problem, "");
  EXPECT_EQ(dos.exit_code, 0);
  ASSERT_GE(rows.size(), 3U);
  EXPECT_EQ(rows[2], "C:\\L01 ERRORE #10 -");
}

// Tarvek's walk at its deepest: DOS keeps at most 63 characters of a current
// directory, so in a tree of 40 levels the walk enters 30 below C:\L03, counts
// the 31st that it cannot enter, and ends normally. (DOSBox does not stop a
// stack that runs into the data; a walk deeper than its stack allows would
// show as a wrong count or a hang here.)
TEST(DosBox, TarvekWalksAsDeepAsDosGoes) {
  program_case c;
  c.id = "L03";
  c.program = "Tarvek";
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "A/";
  c.files = {{deep, "", ""}};
  c.arguments = {"REM"};
  std::vector<std::string> rows;
  const case_result dos = run_alone(c, rows);
  ASSERT_EQ(dos.problem, "");
  EXPECT_EQ(dos.exit_code, 0);
  ASSERT_GE(rows.size(), 2U);
  EXPECT_EQ(rows[rows.size() - 1], "        32 DIRETTORI USATI.");
  std::string deepest = "C:\\L03";
  for (int i = 0; i < 30; ++i) deepest += "\\A";
  EXPECT_EQ(rows[rows.size() - 2], deepest);
}

// vesk's walk as deep as its stack allows: in a tree of 14 levels with a
// file to cut in each, the engine runs down to the eighth level at least;
// the first subdirectory it has no stack for is named on the screen, nothing
// below it is searched, and the run ends normally.
TEST(DosBox, VeskWalksAsDeepAsMemoryAllows) {
  program_case c;
  c.id = "L04";
  c.program = "vesk";
  std::string dir;
  for (int level = 1; level <= 14; ++level) {
    c.files.push_back({dir + "F.TXT", "xAB", ""});
    dir += "D/";
  }
  c.arguments = {"AB", "F.TXT", "-", "/S"};
  std::vector<std::string> rows;
  const case_result dos = run_alone(c, rows);
  ASSERT_EQ(dos.problem, "");
  EXPECT_EQ(dos.exit_code, 0);
  const std::size_t levels = dos.extraction_files.size();
  EXPECT_GE(levels, 8U);
  EXPECT_LT(levels, 14U);
  ASSERT_GE(rows.size(), 2U);
  std::string refused = "- ";
  for (std::size_t i = 0; i < levels; ++i) refused += "D\\";
  EXPECT_EQ(rows.back(), refused + "     - ERRORE: Memoria Insufficiente.");
  EXPECT_EQ(rows[rows.size() - 2],
            "     --> ESTIRPAT." + std::string(levels < 10 ? "00" : "0") + std::to_string(levels));
}

// DOS holds 67 characters of a directory part. A longer one is never cut to
// fit (it would name another directory: here DIR00005.XXX\DI, a decoy): the
// search of it fails as one of a path that is not there, named or met by the
// walk, and the walk goes on with the next directory.
TEST(DosBox, VeskNeverSearchesACutDirectory) {
  std::string six;
  for (int level = 1; level <= 6; ++level) six += "DIR0000" + std::to_string(level) + ".XXX/";
  const std::string five = six.substr(0, 5 * 13);
  std::string named = six;
  for (char& ch : named) {
    if (ch == '/') ch = '\\';
  }
  const std::vector<fixture_file> files = {{six + "F.TXT", "xAB the right file", ""},
                                           {five + "DI/F.TXT", "xAB the decoy", ""},
                                           {five + "F.TXT", "xAB five", ""}};
  {
    program_case c;
    c.id = "L07";
    c.program = "vesk";
    c.files = files;
    c.arguments = {"AB", named + "F.TXT", "-", "-"};
    std::vector<std::string> rows;
    const case_result dos = run_alone(c, rows);
    ASSERT_EQ(dos.problem, "");
    EXPECT_EQ(dos.exit_code, 0);
    EXPECT_TRUE(dos.extraction_files.empty());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Errore Dos N.3: Percorso Non Trovato");
  }
  {
    // The walk: the fifth level below the start (65 characters) is searched,
    // its subdirectories (68 and 78) are reported, one line each.
    program_case c;
    c.id = "L08";
    c.program = "vesk";
    c.files = files;
    c.arguments = {"AB", "F.TXT", "-", "/S"};
    std::vector<std::string> rows;
    const case_result dos = run_alone(c, rows);
    ASSERT_EQ(dos.problem, "");
    EXPECT_EQ(dos.exit_code, 0);
    ASSERT_EQ(dos.extraction_files.size(), 1U);
    EXPECT_EQ(dos.extraction_files.begin()->second, "AB five");
    ASSERT_GE(rows.size(), 3U);
    EXPECT_EQ(rows[rows.size() - 3], "- " + named.substr(0, 5 * 13) + "F.TXT");
    EXPECT_EQ(rows[rows.size() - 2], "     --> ESTIRPAT.001 Errore Dos N.3: Percorso Non Trovato");
    EXPECT_EQ(rows[rows.size() - 1], "Errore Dos N.3: Percorso Non Trovato");
  }
}

// Only .COM and .EXE files go to DOS EXEC, which would load any other file
// as a .COM image and jump into its bytes: a batch file runs through the
// command interpreter (COMSPEC /C), on every drive; an .EXE without its
// signature fails as a file of a bad format. (On the host such files are no
// programs at all.)
TEST(DosBox, OnlyProgramsGoToExec) {
  {
    program_case c;
    c.id = "L09";
    c.program = "Orvantel";
    c.files = {{"SALUTO.BAT", "@ECHO ciao %1\r\n", ""}};
    c.arguments = {"C:\\L09\\SALUTO.BAT", "Anna"};
    std::vector<std::string> rows;
    const case_result dos = run_alone(c, rows);
    ASSERT_EQ(dos.problem, "");
    EXPECT_EQ(dos.exit_code, 0);
    const std::vector<std::string> expected = {
        programcases::orvantel_banner, "  Programma: C:\\L09\\SALUTO.BAT", "C: ciao Anna", "Z: ciao Anna"};
    EXPECT_EQ(rows, expected);
  }
  {
    // An interpreter's path longer than DOS takes is refused, never cut:
    // its first 79 characters name another program, which must not start.
    std::string interpreter = "C:\\L12\\";
    for (int i = 0; i < 31; ++i) interpreter += ".\\";
    interpreter += "SALUTO.COM";
    ASSERT_EQ(interpreter.size(), 79U);
    program_case c;
    c.id = "L12";
    c.program = "Tarvek";
    c.files = {{"SALUTO.BAT", "@ECHO ciao\r\n", ""},
               {"SALUTO.COM", programcases::hello_script, programcases::hello_com}};
    c.arguments = {"SALUTO.BAT"};
    c.comspec = interpreter + "X";
    std::vector<std::string> rows;
    const case_result dos = run_alone(c, rows);
    ASSERT_EQ(dos.problem, "");
    EXPECT_EQ(dos.exit_code, 0);
    const std::vector<std::string> expected = {programcases::tarvek_banner,
                                               "    Programma: C:\\L12\\SALUTO.BAT", "C:\\L12 ERRORE #3 -",
                                               "         1 DIRETTORIO USATO."};
    EXPECT_EQ(rows, expected);
  }
  {
    program_case c;
    c.id = "L10";
    c.program = "Tarvek";
    c.files = {{"FINTO.EXE", "ciao\r\n", ""}};
    c.arguments = {"FINTO"};
    std::vector<std::string> rows;
    const case_result dos = run_alone(c, rows);
    ASSERT_EQ(dos.problem, "");
    EXPECT_EQ(dos.exit_code, 0);
    const std::vector<std::string> expected = {programcases::tarvek_banner,
                                               "    Programma: C:\\L10\\FINTO.EXE", "C:\\L10 ERRORE #11 -",
                                               "         1 DIRETTORIO USATO."};
    EXPECT_EQ(rows, expected);
  }
}

// Files of a mounted host directory whose base names are DOS devices: DOS
// opens the device instead (a read from CON or AUX waits for input that
// never comes), so such a file is one that cannot be opened, as on the host
// an entry that is no file; the files beside them are searched.
TEST(DosBox, VeskNeverReadsADevice) {
  const char* const devices[] = {"AUX", "CLOCK$", "COM1", "CON", "LPT1", "NUL", "PRN"};
  program_case c;
  c.id = "L11";
  c.program = "vesk";
  for (const char* device : devices)
    c.files.push_back({std::string(device) + ".TXT", "xAB da non leggere", ""});
  c.files.push_back({"VERO.TXT", "xAB vero", ""});
  c.arguments = {"AB", "*.TXT", "-", "-"};
  std::vector<std::string> rows;
  const case_result dos = run_alone(c, rows);
  ASSERT_EQ(dos.problem, "");
  EXPECT_EQ(dos.exit_code, 0);
  // DOSBox has no CLOCK$ device: that one is a file there, and searched.
  ASSERT_EQ(dos.extraction_files.size(), 2U);
  EXPECT_EQ(dos.extraction_files.at("ESTIRPAT.002"), "AB vero");
  for (const char* device : devices) {
    const std::string line = "- " + std::string(device) + ".TXT";
    const bool file = std::string(device) == "CLOCK$";
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        file ? line : line + "     - ERRORE Aprendo il File. - Stringa NON Trovata."),
              rows.end())
        << device;
  }
}

// On a CPU older than the 386 every program says so and ends with 1 before
// its first 386 instruction (DOSBox emulates no such CPU: a test hook takes
// the old CPU's path of the check). The text is all the program writes, on
// DOS's standard output.
TEST(DosBox, AnOlderCpuIsRefused) {
  ASSERT_TRUE(programcases::dosbox_available()) << "dosbox is not installed; scripts/setup.sh installs it";
  std::vector<program_case> cases;
  for (const char* program : {"vesk", "Kelvaro", "Tarvek", "Orvantel", "Brintova"}) {
    program_case c;
    c.id = std::string("CPU") + static_cast<char>(std::toupper(program[0])) +
           static_cast<char>(std::toupper(program[1]));
    c.program = program;
    c.arguments = {"ECHO"};
    c.standard_output = true;
    c.old_cpu = true;
    cases.push_back(c);
  }
  testsupport::temp_dir dos_drive;
  double seconds = 0;
  const std::vector<case_result> dos =
      programcases::run_in_dosbox(dos_drive.path(), DOS_PROGRAM_DIR, cases, seconds);
  ASSERT_EQ(dos.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(dos[i].exit_code, 1) << cases[i].program;
    EXPECT_EQ(dos[i].output, "Questo programma richiede un 386 o superiore.\r\n") << cases[i].program;
    EXPECT_TRUE(dos[i].extraction_files.empty()) << cases[i].program;
  }
}

// Ctrl-Break during the search of a large file (it comes with the fourth
// block read): the program ends with 255 after "^C", and the open
// extraction file is closed with what had been written to it, the start of
// what an uninterrupted run writes.
TEST(DosBox, VeskCtrlBreakDuringALargeFile) {
  program_case c;
  c.id = "L05";
  c.program = "vesk";
  c.files = {{"GRANDE.DAT", programcases::placed(200000, "XYZ", {100}), ""}};
  c.arguments = {"XYZ", "GRANDE.DAT", "-", "-"};
  c.break_at_read = 4;
  std::vector<std::string> rows;
  const case_result dos = run_alone(c, rows);
  ASSERT_EQ(dos.problem, "");
  EXPECT_EQ(dos.exit_code, 255);
  ASSERT_FALSE(rows.empty());
  // The arrow line of the open file, its name's NUL cell, then "^C".
  EXPECT_EQ(rows.back(), "     --> ESTIRPAT.001 ^C");
  ASSERT_EQ(dos.extraction_files.size(), 1U);
  const std::string& held = dos.extraction_files.begin()->second;
  const std::string whole = programcases::placed(200000, "XYZ", {100}).substr(100);
  EXPECT_GT(held.size(), 0U);
  EXPECT_LT(held.size(), whole.size());
  EXPECT_TRUE(whole.compare(0, held.size(), held) == 0) << "not the start of the extraction";
}

// A critical error (here a drive that is not ready, number 2) never asks
// "Abort, Retry, Fail?": the program's handler answers "fail" and the call
// fails with 150 plus the number, 152, as the host reports a drive without
// a disk. (DOSBox raises no critical error itself: a test hook asks the
// handler as DOS would, for every call that names a path on A:.)
TEST(DosBox, ACriticalErrorFailsTheCallWithItsNumber) {
  program_case c;
  c.id = "L06";
  c.program = "vesk";
  c.arguments = {"XYZ", "A:\\*.*", "-", "-"};
  c.critical_error = "A2";
  std::vector<std::string> rows;
  const case_result dos = run_alone(c, rows);
  ASSERT_EQ(dos.problem, "");
  EXPECT_EQ(dos.exit_code, 0);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), "Errore Dos N.152:");
}

// A fault of the program itself ends it with its code and a report on the
// console: a division by zero with 200, a call chain deeper than the build
// foresaw (a test program's, built without the stack check) with 202 before
// it writes over the data. The host reports these on standard error and
// draws no last screen, so each is compared with its own expectation only.
TEST(DosBox, FaultsEndWithTheirCodeAndReport) {
  struct fault_case {
    const char* id;
    const char* command;
    int exit_code;
    const char* report;
  };
  const fault_case faults[] = {
      {"F01", "DIVIDE", 200, "Errore di esecuzione 200: divisione per zero."},
      {"F02", "OVERFLOW", 202, "Errore di esecuzione 202: stack esaurito."},
  };
  for (const fault_case& f : faults) {
    program_case c;
    c.id = f.id;
    c.program = "Seamprob";
    c.arguments = {f.command};
    std::vector<std::string> rows;
    const case_result dos = run_alone(c, rows);
    ASSERT_EQ(dos.problem, "") << f.id;
    EXPECT_EQ(dos.exit_code, f.exit_code) << f.id;
    const std::vector<std::string> expected = {"", f.report};
    EXPECT_EQ(rows, expected) << f.id;
  }
}

}  // namespace
