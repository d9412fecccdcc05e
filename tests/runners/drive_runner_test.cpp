// Orvantel and Brintova end to end: which drives, in which directory, the
// pause and the switch, and the help.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/runners/runner_fixture.h"
#include "tests/support/screen_snapshot.h"

namespace {

using runnertest::RunnerTest;
using strings = std::vector<std::string>;

// Runs the two drive runners over a made-up set of drives and checks both what they print and what
// a probe recorded. SetUp builds the directories and probes, drives() turns arguments into run
// options, run() starts the runner, and runs() and run_dirs() then tell which program ran, where
// and with which arguments. Orvantel is expected on the mapped drives from C up, Brintova on A and
// B. A test that runs the probe in several cases clears its log between them, or the runs would
// add up.
const std::string orvantel_banner = "*** Orvantel *** un comando su ogni disco rigido, versione 1.0\r\n";
const std::string brintova_banner = "*** Brintova *** un comando su ogni disco floppy, versione 1.0\r\n";

class DriveRunnerTest : public RunnerTest {
 protected:
  // Drives C, D, F and Z over directories, G over a missing one, E and the
  // rest unmapped; the run starts on D in its directory work; the probe lies
  // on C, along PATH, and the interpreter probe sys/command on C too.
  void SetUp() override {
    make_dirs({"c/bin", "d/work", "f", "z"});
    probe("c/bin/probe");
    probe("c/sys/command");
  }
  testsupport::run_options drives(const strings& arguments) const {
    // PATH holds c/bin alone, so probe is found as a program while the interpreter in sys is
    // reached through COMSPEC.
    auto o = options(arguments, "d/work", at("c/bin"));
    o.env["DOSHOST_DRIVES"] =
        "C=" + at("c") + ";D=" + at("d") + ";F=" + at("f") + ";G=" + at("missing") + ";Z=" + at("z");
    o.env["COMSPEC"] = "C:\\sys\\command";
    return o;
  }
};

TEST_F(DriveRunnerTest, VisitsEveryDriveInItsOwnCurrentDirectory) {
  const auto result = run("Orvantel", drives({"probe", "Arg"}));
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  // D is the start drive and is visited in work; the others stand at their root. G is absent
  // because its directory does not exist.
  EXPECT_EQ(run_dirs(), (strings{"/c", "/d/work", "/f", "/z"}));
  for (const auto& r : runs()) {
    EXPECT_EQ(r.program, at("c/bin/probe"));
    EXPECT_EQ(r.args, strings{"Arg"});
  }
  // No line end between drives nor after the last one.
  EXPECT_EQ(result.output, orvantel_banner + "  Programma: C:\\bin\\PROBE\r\nC: D: F: Z: ");
}

TEST_F(DriveRunnerTest, AFailedStartIsReportedOnTheSameLine) {
  // Two of these make over 400 characters, more than the 127 a DOS command tail can hold, so the
  // start fails although the program itself was found.
  const std::string wide(200, 'w');
  const struct {
    strings arguments;
    std::string comspec;
    std::string echo;
    std::string code;
  } cases[] = {
      {{"nothing"}, "C:\\nothing", "    Comando: NOTHING", "2"},
      {{"probe", wide, wide}, "C:\\sys\\command", "  Programma: C:\\bin\\PROBE", "10"},
  };
  for (const auto& c : cases) {
    auto o = drives(c.arguments);
    o.env["COMSPEC"] = c.comspec;
    const auto result = run("Orvantel", o);
    EXPECT_EQ(result.exit_code, 0);
    std::string expected = orvantel_banner + c.echo + "\r\n";
    // The parentheses make the right side a std::string first; drive + "ERRORE #" alone would add
    // two pointers and not compile. With code 2 the line begins "C: ERRORE #2 - D: ERRORE #2 - ".
    for (const char* drive : {"C: ", "D: ", "F: ", "Z: "}) expected += drive + ("ERRORE #" + c.code + " - ");
    EXPECT_EQ(result.output, expected);
    EXPECT_TRUE(runs().empty());
  }
}

TEST_F(DriveRunnerTest, OnlyParameterOneIsASwitch) {
  const struct {
    strings arguments;
    // What the probe received. The unknown /X is swallowed, and dir, not being a program on PATH,
    // goes to the interpreter behind /C; a /P after the command is passed on with it.
    strings tail;
    std::string echo;
  } cases[] = {
      {{"/X", "dir"}, {"/C", "DIR"}, "    Comando: DIR\r\n"},
      {{"dir", "/P"}, {"/C", "DIR", "/P"}, "    Comando: DIR\r\n"},
      {{"/Q", "probe", "/P"}, {"/P"}, "  Programma: C:\\bin\\PROBE\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    ::unlink(at("probe.log").c_str());
    const auto result = run("Orvantel", drives(c.arguments));  // no keys: a pause would end it
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output.find("[premere"), std::string::npos);
    EXPECT_NE(result.output.find(c.echo), std::string::npos) << result.output;
    const auto all = runs();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].args, c.tail);
  }
}

TEST_F(DriveRunnerTest, PauseAfterEachDriveWithAnExtendedKeyCountingOnce) {
  auto o = drives({"/p", "probe"});
  o.env["DOSHOST_KEYS"] = at("keys.txt");
  o.env["DOSHOST_SCREEN"] = at("screen.txt");
  write("keys.txt", "100 F1\n200 \"a\"\n300 Esc\n400 Down\n");
  const auto result = run("Orvantel", o);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, orvantel_banner +
                               "  Programma: C:\\bin\\PROBE\r\n"
                               "C: [premere un tasto]\r\nD: [premere un tasto]\r\n"
                               "F: [premere un tasto]\r\nZ: [premere un tasto]\r\n");
  for (const auto& r : runs()) EXPECT_TRUE(r.args.empty());
  EXPECT_EQ(runs().size(), 4u);
  // Six key reads (two for each extended key) and the final screen.
  const auto screens = testsupport::read_snapshots(at("screen.txt"));
  // Were the second half of F1 taken as a new key, the four pauses would end after four reads and
  // leave five screens, not seven.
  ASSERT_EQ(screens.size(), 7u);
  // Index 2 is the third read: F1 took the first two at C, so "a" is awaited at D, on row 3 below
  // the banner, the program line and C.
  EXPECT_EQ(screens[2].rows[3], "D: [premere un tasto]");
}

TEST_F(DriveRunnerTest, ADriveWhoseDirectoryVanishedIsPassedOver) {
  auto o = drives({"probe"});
  // The probe does this on C, before D's turn, so the directory is gone when the runner gets
  // there; -f keeps the repeats on F and Z quiet.
  o.env["PROBE_DO"] = "/bin/rm -rf " + at("d/work");
  const auto result = run("Orvantel", o);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(run_dirs(), (strings{"/c", "/f", "/z"}));
  EXPECT_NE(result.output.find("\r\nC: F: Z: "), std::string::npos) << result.output;
}

TEST_F(DriveRunnerTest, BrintovaVisitsOnlyTheFloppyDrives) {
  make_dirs({"a", "b"});
  auto o = drives({"probe"});
  o.env["DOSHOST_DRIVES"] = "A=" + at("a") + ";B=" + at("b") + ";C=" + at("c") + ";D=" + at("d");
  const auto result = run("Brintova", o);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(run_dirs(), (strings{"/a", "/b"}));
  EXPECT_EQ(result.output, brintova_banner + "  Programma: C:\\bin\\PROBE\r\nA: B: ");
}

// A drive the user may not enter is passed over without a word: the command
// never runs on the drive before it instead.
TEST_F(DriveRunnerTest, ADriveThatCannotBeEnteredIsPassedOver) {
  make_dirs({"a", "b"});
  const struct {
    const char* program;
    const char* locked;  // below the root
    strings ran_in;
    std::string shown;
  } cases[] = {
      {"Orvantel",
       "f",
       {"/c", "/d/work", "/z"},
       orvantel_banner + "  Programma: C:\\bin\\PROBE\r\nC: D: Z: "},
      {"Brintova", "a", {"/b"}, brintova_banner + "  Programma: C:\\bin\\PROBE\r\nB: "},
  };
  // Root ignores permission bits, so mode 0 would lock nothing; the tree is handed over and the
  // runner started without privileges.
  testsupport::give_to_unprivileged(dir_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    std::filesystem::remove(at("probe.log"));
    ::chmod(at(c.locked).c_str(), 0);
    auto o = drives({"probe"});
    o.env["DOSHOST_DRIVES"] += ";A=" + at("a") + ";B=" + at("b");
    o.unprivileged = true;
    const auto result = run(c.program, o);
    ::chmod(at(c.locked).c_str(), 0755);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(run_dirs(), c.ran_in) << result.output;
    EXPECT_EQ(result.output, c.shown) << result.errors;
  }
}

TEST_F(DriveRunnerTest, HelpWhenThereIsNoParameter) {
  const struct {
    const char* program;
    std::string banner;
    std::string syntax;
    std::string last;
  } cases[] = {
      {"Orvantel", orvantel_banner, "Sintassi: Orvantel [/P] <ComandoDaEseguire..>",
       "          ogni disco rigido (HARD-DISK) esistente."},
      {"Brintova", brintova_banner, "Sintassi: Brintova [/P] <ComandoDaEseguire..>",
       "          ogni disco FLOPPY esistente."},
  };
  for (const auto& c : cases) {
    const auto result = run(c.program, drives({}));
    EXPECT_EQ(result.exit_code, 0);
    // The help stands in place of the command echo and the drive letters, and still counts as
    // success.
    EXPECT_EQ(result.output, c.banner + "\r\n" + c.syntax + "\r\n\r\n" +
                                 " Cosa fa: esegue il comando passato come parametro su\r\n" + c.last +
                                 "\r\n");
    EXPECT_TRUE(runs().empty());
  }
}

}  // namespace
