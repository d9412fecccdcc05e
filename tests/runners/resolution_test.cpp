// Which file a runner starts and what it hands it, seen by the started program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runners/runner_fixture.h"

namespace {

using runnertest::RunnerTest;

struct candidate {
  std::string path;  // relative to the temp root
  mode_t mode;
};

struct resolution_case {
  const char* what;
  std::vector<candidate> files;
  std::vector<std::string> arguments;                // Tarvek's, typed as the user would
  std::string started;                               // relative to the root
  std::vector<std::string> tail;                     // the arguments the started file got
  std::string echo;                                  // the echo line
  std::vector<std::string> path = {"bin1", "bin2"};  // PATH, relative to the root
};

class ResolutionTest : public RunnerTest {};

// Each case in a fresh tree: the start directory work/ (no subdirectories),
// bin1/ and bin2/ on PATH, the interpreter sys/command named by COMSPEC.
TEST_F(ResolutionTest, StartsTheFileTheCommandWordNames) {
  const std::vector<resolution_case> cases = {
      {"a command of the interpreter",
       {},
       {"dir", "/W", "Mixed"},
       "sys/command",
       {"/C", "DIR", "/W", "Mixed"},
       "      Comando: DIR"},
      {"a batch-like file named without its extension",
       {{"work/build.bat", 0755}},
       {"build"},
       "sys/command",
       {"/C", "BUILD"},
       "      Comando: BUILD"},
      {"an existing file with its extension, typed in lower case",
       {{"work/tool.exe", 0755}},
       {"tool.exe", "Arg"},
       "work/tool.exe",
       {"Arg"},
       "    Programma: C:\\WORK\\TOOL.EXE"},
      {".EXE before .COM wherever it lies",
       {{"work/tool.com", 0755}, {"bin1/tool.com", 0755}, {"bin2/tool.exe", 0755}},
       {"tool"},
       "bin2/tool.exe",
       {},
       ""},
      {"within a pass the current directory first",
       {{"bin1/tool.exe", 0755}, {"work/tool.exe", 0755}},
       {"TOOL"},
       "work/tool.exe",
       {},
       "    Programma: C:\\WORK\\TOOL.EXE"},
      {"another extension is replaced",
       {{"bin1/tool.exe", 0755}},
       {"tool.txt", "x"},
       "bin1/tool.exe",
       {"x"},
       ""},
      {"a read-only program file is skipped",
       {{"bin1/tool.exe", 0555}, {"bin2/tool.com", 0755}},
       {"tool"},
       "bin2/tool.com",
       {},
       ""},
      {"a read-only program file alone goes to the interpreter",
       {{"bin1/tool.exe", 0555}},
       {"tool", "a"},
       "sys/command",
       {"/C", "TOOL", "a"},
       "      Comando: TOOL"},
      {"a directory part takes no part in the search",
       {{"bin2/tool.exe", 0755}},
       {"sub\\tool", "a"},
       "bin2/tool.exe",
       {"a"},
       ""},
      {"a directory part without a file keeps its directory",
       {},
       {"sub\\nope"},
       "sys/command",
       {"/C", "SUB\\NOPE"},
       "      Comando: SUB\\NOPE"},
      {"a host program without extension, no further parameters",
       {{"bin1/tool", 0755}},
       {"tool"},
       "bin1/tool",
       {},
       ""},
      {"parameters keep their case and lose their extra blanks",
       {{"bin1/tool", 0755}},
       {"tool", "One", "two words"},
       "bin1/tool",
       {"One", "two words"},
       ""},
      // ".;" and C:\<239 characters>; leave room for "C:\pp\evil" of the last element alone.
      {"a PATH element cut at 255 characters is never searched",
       {{"pp/evil/mycmd", 0755}},
       {"mycmd"},
       "sys/command",
       {"/C", "MYCMD"},
       "      Comando: MYCMD",
       {std::string(239, 'd'), "pp/evilXYZ"}},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use_subtree("case" + std::to_string(++number));
    make_dirs({"work", "bin1", "bin2"});
    probe("sys/command");
    for (const auto& f : c.files) probe(f.path, f.mode);
    std::string path_env;
    for (const auto& element : c.path) {
      make_dirs({element});
      path_env += (path_env.empty() ? "" : ":") + at(element);
    }
    auto o = options(c.arguments, "work", path_env);
    o.env["COMSPEC"] = "C:\\sys\\command";
    const auto result = run("Tarvek", o);
    EXPECT_EQ(result.exit_code, 0) << result.output << result.errors;
    const auto started = runs();
    ASSERT_EQ(started.size(), 1u) << result.output;
    EXPECT_EQ(started[0].program, at(c.started)) << result.output;
    EXPECT_EQ(started[0].cwd, at("work"));
    EXPECT_EQ(started[0].args, c.tail);
    if (!c.echo.empty()) {
      EXPECT_NE(result.output.find("\r\n" + c.echo + "\r\n"), std::string::npos) << result.output;
    }
  }
}

// What cannot be started is reported on the directory's line and the run ends normally.
TEST_F(ResolutionTest, FailedStartsAreReportedOnTheLine) {
  make_dirs({"work", "bin1"});
  probe("sys/command");
  write("work/notes.txt", "just text\n");
  write("notadir", "a file on PATH\n");
  probe("bin1/tool");
  const std::string wide(200, 'w');
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string comspec;  // empty: none set on the host
    std::string path_env;
    std::string report;
  } cases[] = {
      {"a text file named with its extension", {"notes.txt"}, "C:\\sys\\command", at("bin1"), "ERRORE #5 - "},
      {"a COMSPEC that names nothing", {"nothing"}, "C:\\nothing", at("bin1"), "ERRORE #2 - "},
      {"no COMSPEC beside the runner on this drive", {"nothing"}, "", at("bin1"), "ERRORE #2 - "},
      {"an empty PATH", {"tool"}, "C:\\nothing", "", "ERRORE #2 - "},
      {"a PATH element that is not a directory",
       {"tool"},
       "C:\\nothing",
       at("notadir") + ":" + at("missing"),
       "ERRORE #2 - "},
      {"parameters too long for a command tail", {"tool", wide, wide}, "", at("bin1"), "ERRORE #10 - "},
      {"a command word of 255 characters",
       {std::string(255, 'k')},
       "C:\\sys\\command",
       at("bin1"),
       "ERRORE #10 - "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto o = options(c.arguments, "work", c.path_env);
    if (!c.comspec.empty()) o.env["COMSPEC"] = c.comspec;
    const auto result = run("Tarvek", o);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_NE(result.output.find("C:\\work " + c.report + "\r\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("         1 DIRETTORIO USATO.\r\n"), std::string::npos) << result.output;
    EXPECT_TRUE(runs().empty());
  }
}

// Found under a relative name (in the start directory, or along a relative PATH
// element), the same file runs in every directory.
TEST_F(ResolutionTest, ProgramFoundRelativelyRunsEverywhere) {
  const struct {
    const char* what;
    std::string program;
    std::string word;
    std::vector<std::string> dirs;
  } cases[] = {
      {"in the start directory",
       "work/tool.exe",
       "tool.txt",
       {"/work", "/work/a", "/work/a/deep", "/work/b"}},
      {"along a relative PATH element",
       "work/bin1/tool.exe",
       "tool",
       {"/work", "/work/a", "/work/a/deep", "/work/b", "/work/bin1"}},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use_subtree("case" + std::to_string(++number));
    make_dirs({"work/a/deep", "work/b"});
    probe(c.program);
    const auto result = run("Tarvek", options({c.word, "p"}, "work", "bin1"));
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    for (const auto& r : runs()) {
      EXPECT_EQ(r.program, at(c.program));
      EXPECT_EQ(r.args, std::vector<std::string>{"p"});
    }
    EXPECT_EQ(run_dirs(), c.dirs) << result.output;
  }
}

}  // namespace

namespace {

// A COMSPEC written relative to the start directory names the same interpreter in every directory.
TEST_F(ResolutionTest, RelativeInterpreterIsMadeFullOnce) {
  make_dirs({"work/a"});
  probe("work/sys/command");
  probe("work/a/sys/command");  // what a relative name would reach below
  auto o = options({"dir"}, "work", "");
  o.env["COMSPEC"] = "sys\\command";
  const auto result = run("Tarvek", o);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  const auto all = runs();
  ASSERT_EQ(all.size(), 4u) << result.output;  // work, a, a/sys, sys
  for (const auto& r : all) {
    EXPECT_EQ(r.program, at("work/sys/command"));
    EXPECT_EQ(r.args, (std::vector<std::string>{"/C", "DIR"}));
  }
}

}  // namespace
