// The runners meet the habits of a Linux shell: --help, -h and --version, a
// host path as the command, a command line quoted whole for the shell, a PATH
// directory whose name holds ";", and the thousands of parameters an unquoted
// "*" gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runners/runner_fixture.h"

namespace {

using runnertest::RunnerTest;
using runnertest::tarvek_usage;
using strings = std::vector<std::string>;

const std::string tarvek_banner = "*** Tarvek *** un comando in ogni direttorio, versione 1.0\r\n";
const std::string orvantel_banner = "*** Orvantel *** un comando su ogni disco rigido, versione 1.0\r\n";
const std::string brintova_banner = "*** Brintova *** un comando su ogni disco floppy, versione 1.0\r\n";

const std::string tarvek_notes =
    " Su Linux:\r\n"
    "   ? e * vanno tra apici, o li espande la shell: Tarvek 'ls *.txt'\r\n"
    "   un programma si avvia anche per percorso: /usr/bin/ls, C:/bin/ls, ./prova\r\n"
    "   (un parametro che inizia con / e ne contiene un altro è un percorso);\r\n"
    "   le opzioni contano solo prima del comando: dopo, sono del comando.\r\n";

std::string drive_usage(const std::string& name, const std::string& last) {
  return "\r\nSintassi: " + name +
         " [/P] <ComandoDaEseguire..>\r\n\r\n"
         " Cosa fa: esegue il comando passato come parametro su\r\n" +
         last + "\r\n";
}
std::string drive_notes(const std::string& name) {
  return " Su Linux:\r\n"
         "   ? e * vanno tra apici, o li espande la shell: " +
         name +
         " 'ls *.txt'\r\n"
         "   un programma si avvia anche per percorso: /usr/bin/df, C:/bin/df, ./prova\r\n"
         "   (un parametro che inizia con / e ne contiene un altro è un percorso);\r\n"
         "   solo il primo parametro può essere /P: dopo il comando, è del comando;\r\n"
         "   i dischi sono quelli di DOSHOST_DRIVES (se non è impostata, solo C=/).\r\n";
}
const std::string orvantel_usage =
    drive_usage("Orvantel", "          ogni disco rigido (HARD-DISK) esistente.");
const std::string brintova_usage = drive_usage("Brintova", "          ogni disco FLOPPY esistente.");

class ShellHabitsTest : public RunnerTest {
 protected:
  // The start directory work/ with two text files, and the probe bin/probe on PATH.
  void SetUp() override {
    make_dirs({"work"});
    write("work/a.txt", "");
    write("work/b.txt", "");
    probe("bin/probe");
  }
  testsupport::run_options in_work(const strings& arguments) const {
    return options(arguments, "work", at("bin"));
  }
  // Drive C is the host's root, as with no DOSHOST_DRIVES: host paths are
  // paths of drive C, and the interpreter beside the runners lies on it.
  testsupport::run_options on_host_root(const strings& arguments) const {
    auto o = options(arguments, "work", at("bin") + ":/usr/bin:/bin");
    o.env.erase("DOSHOST_DRIVES");
    return o;
  }
};

// A lone --help or -h is the usage with the lines on Linux, --version the
// banner line; /P alone or nothing at all, the usage as DOS has it; nothing
// runs. With other parameters the three keep their old meanings.
TEST_F(ShellHabitsTest, HelpAndVersionAsHostToolsHaveThem) {
  const struct {
    const char* program;
    strings arguments;
    int exit_code;
    std::string output;  // empty: a run, checked by its starts
  } cases[] = {
      {"Tarvek", {"--help"}, 0, tarvek_banner + tarvek_usage + tarvek_notes + " \r\n"},
      {"Tarvek", {"-h"}, 0, tarvek_banner + tarvek_usage + tarvek_notes + " \r\n"},
      {"Tarvek", {"--version"}, 0, tarvek_banner},
      {"Tarvek", {}, 0, tarvek_banner + tarvek_usage + " \r\n"},
      {"Tarvek", {"-h", "probe"}, 2, tarvek_banner + "Tarvek: parametro errato in posizione 1\r\n"},
      {"Orvantel", {"--help"}, 0, orvantel_banner + orvantel_usage + drive_notes("Orvantel")},
      {"Orvantel", {"-h"}, 0, orvantel_banner + orvantel_usage + drive_notes("Orvantel")},
      {"Orvantel", {"--version"}, 0, orvantel_banner},
      {"Orvantel", {"/P"}, 0, orvantel_banner + orvantel_usage},
      {"Orvantel", {"-x"}, 0, orvantel_banner + orvantel_usage},
      {"Orvantel", {"-h", "probe"}, 0, ""},
      {"Orvantel", {"--help", "probe"}, 0, ""},
      {"Brintova", {"--help"}, 0, brintova_banner + brintova_usage + drive_notes("Brintova")},
      {"Brintova", {"--version"}, 0, brintova_banner},
      {"Brintova", {"/p"}, 0, brintova_banner + brintova_usage},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + ::testing::PrintToString(c.arguments));
    use_subtree("case" + std::to_string(++n));
    SetUp();
    const auto result = run(c.program, in_work(c.arguments));
    EXPECT_EQ(result.exit_code, c.exit_code) << result.errors;
    if (c.output.empty()) {
      EXPECT_EQ(runs().size(), 1u) << result.output;
      continue;
    }
    EXPECT_EQ(result.output, c.output);
    EXPECT_TRUE(runs().empty());
  }
}

// A parameter that begins with "/" and holds another "/" is a host path: the
// command, started as a program found there, not a switch. Switches before
// it still count.
TEST_F(ShellHabitsTest, AHostPathIsTheCommandNotASwitch) {
  const std::string probe_path = at("bin/probe");
  const struct {
    const char* program;
    strings arguments;
    strings args;  // what the probe gets
    std::string shown;
  } cases[] = {
      {"Tarvek", {probe_path}, {}, "\\work \r\n"},
      {"Tarvek", {"/P", probe_path, "-l", "/x"}, {"-l", "/x"}, "[premere un tasto]"},
      {"Orvantel", {probe_path, "-h", "."}, {"-h", "."}, "\r\nC: "},
      {"Orvantel", {"/P", probe_path, "-h"}, {"-h"}, "C: [premere un tasto]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + ::testing::PrintToString(c.arguments));
    std::filesystem::remove(at("probe.log"));
    auto o = on_host_root(c.arguments);
    write("keys.txt", "100 \"x\"\n");  // the one key a pause takes, once it waits
    o.env["DOSHOST_KEYS"] = at("keys.txt");
    const auto result = run(c.program, o);
    EXPECT_EQ(result.exit_code, 0) << result.output << result.errors;
    EXPECT_NE(result.output.find("Programma: C:\\"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(c.shown), std::string::npos) << result.output;
    const auto all = runs();
    ASSERT_EQ(all.size(), 1u) << result.output;
    EXPECT_EQ(all[0].program, probe_path);
    EXPECT_EQ(all[0].cwd, at("work"));
    EXPECT_EQ(all[0].args, c.args);
  }
}

// A command quoted whole for the shell reaches the interpreter as typed, in
// every directory, and the echo line shows it so: not `"LS`, and not
// upper-cased, so that a command whose name has capitals still runs.
TEST_F(ShellHabitsTest, ACommandQuotedWholeRunsAsTyped) {
  write("bin/Sonda", runnertest::probe_script, 0755);
  const struct {
    const char* program;
    strings arguments;
    std::string echo;
    std::string shown;   // on the run's line
    strings probe_args;  // what Sonda gets, when it runs
  } cases[] = {
      {"Tarvek", {"ls *.txt | wc -l"}, "      Comando: ls *.txt | wc -l\r\n", "\\work 2\n", {}},
      // Runs of blanks are one, as in every DOS command line.
      {"Tarvek", {"/X", "echo \"a  b\" c"}, "      Comando: echo \"a b\" c\r\n", "0 DIRETTORI USATI", {}},
      {"Tarvek",
       {"Sonda *.txt", "uno"},
       "      Comando: Sonda *.txt\r\n",
       "\\work \r\n",
       {"a.txt", "b.txt", "uno"}},
      {"Orvantel", {"Sonda *.txt"}, "    Comando: Sonda *.txt\r\n", "C: ", {"a.txt", "b.txt"}},
      {"Orvantel", {"/P", "ls *.txt | wc -l"}, "    Comando: ls *.txt | wc -l\r\n", "C: 2\n[premere", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + ::testing::PrintToString(c.arguments));
    std::filesystem::remove(at("probe.log"));
    auto o = on_host_root(c.arguments);
    o.stdin_data = "x";
    const auto result = run(c.program, o);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_NE(result.output.find(c.echo), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(c.shown), std::string::npos) << result.output;
    const auto all = runs();
    if (c.probe_args.empty()) {
      EXPECT_TRUE(all.empty());
      continue;
    }
    ASSERT_EQ(all.size(), 1u) << result.output;
    EXPECT_EQ(all[0].program, at("bin/Sonda"));
    EXPECT_EQ(all[0].args, c.probe_args);
  }
}

// A PATH directory whose host name holds ";" would fall apart in PATH's DOS
// form into two directories that are not it (here "x" and "\bin"): the DOS
// form ends before it, so the program of another directory is never
// started. The interpreter's shell, which reads PATH as the host has it,
// finds the right one.
TEST_F(ShellHabitsTest, APathDirectoryWithASemicolonNamesNoOtherDirectory) {
  probe("x;/bin/mycmd");
  probe("bin/mycmd");
  const std::string host_path = at("x;/bin") + ":" + at("bin") + ":/usr/bin:/bin";
  for (const char* program : {"Tarvek", "Orvantel"}) {
    SCOPED_TRACE(program);
    std::filesystem::remove(at("probe.log"));
    auto o = options({"mycmd"}, "work", host_path);
    // The interpreter beside the runners lies on drive D.
    o.env["DOSHOST_DRIVES"] = "C=" + at("") + ";D=/";
    const auto result = run(program, o);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_NE(result.output.find("Comando: MYCMD\r\n"), std::string::npos) << result.output;
    const auto all = runs();
    ASSERT_FALSE(all.empty()) << result.output;
    for (const auto& r : all) EXPECT_EQ(r.program, at("x;/bin/mycmd"));
  }
}

// What an unquoted "*" gives: tens of thousands of parameters, each read
// once. (The bound only catches a hang; bench/parameters.sh has the figure.)
TEST_F(ShellHabitsTest, ManyParametersAreReadInLinearTime) {
  for (const char* program : {"Tarvek", "Orvantel"}) {
    SCOPED_TRACE(program);
    strings arguments = {"probe"};
    arguments.resize(50001, "a");
    auto o = in_work(arguments);
    o.timeout_seconds = 30;
    const auto result = run(program, o);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    // The tail holds at most 255 characters: every start fails with 10.
    EXPECT_NE(result.output.find("ERRORE #10 - "), std::string::npos) << result.output;
    EXPECT_TRUE(runs().empty());
  }
}

}  // namespace
