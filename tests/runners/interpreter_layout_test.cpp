// Where a runner finds doscmd when COMSPEC is not set: beside itself (the
// build tree), else in the suite's libexec folder next to its bin/ (an
// install), and what the user is told when it finds none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/runners/runner_fixture.h"

namespace {

using runnertest::RunnerTest;

class InterpreterLayoutTest : public RunnerTest {
 protected:
  // A copy of a built program at relative, as an install would put it.
  void place(const std::string& program, const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
    std::filesystem::copy_file(testsupport::program_path(program), at(relative),
                               std::filesystem::copy_options::overwrite_existing);
  }
};

TEST_F(InterpreterLayoutTest, RunnerFindsTheInterpreterOfItsOwnLayout) {
  const struct {
    const char* what;
    bool beside;       // doscmd in bin/ next to Tarvek
    bool libexec;      // doscmd in libexec/dossuite/
    bool work_drive;   // only the work tree is a drive, so the interpreter lies on none
    bool runs;         // the shell line ran in both directories
    const char* hint;  // in the one line on standard error, or "" for none
  } cases[] = {
      {"an install: bin/ and libexec/dossuite/", false, true, false, true, ""},
      {"beside the runner, as in the build tree", true, false, false, true, ""},
      {"both: the one beside wins", true, true, false, true, ""},
      {"a runner copied alone", false, false, false, false, "doscmd non trovato"},
      {"the interpreter on no mapped drive", false, true, true, false, "DOSHOST_DRIVES"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use_subtree("layout" + std::to_string(n++));
    make_dirs({"work/sub"});
    place("Tarvek", "prefix/bin/Tarvek");
    if (c.beside) place("doscmd", "prefix/bin/doscmd");
    if (c.libexec) {
      // Beside wins over it: a libexec copy that is reached when both exist would leave its mark.
      if (c.beside) {
        write("prefix/libexec/dossuite/doscmd", "#!/bin/sh\necho wrong >> \"$PROBE_LOG\"\n", 0755);
      } else {
        place("doscmd", "prefix/libexec/dossuite/doscmd");
      }
    }
    auto o = options({"echo hi >> seen.txt"}, "work", "/usr/bin:/bin");
    if (c.work_drive) o.env["DOSHOST_DRIVES"] = "C=" + at("work");
    const auto result = testsupport::run_program(at("prefix/bin/Tarvek"), o);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_NE(result.output.find("         2 DIRETTORI USATI."), std::string::npos) << result.output;
    const bool ran =
        std::filesystem::exists(at("work/seen.txt")) && std::filesystem::exists(at("work/sub/seen.txt"));
    EXPECT_EQ(ran, c.runs) << result.output;
    EXPECT_FALSE(std::filesystem::exists(at("probe.log")));
    if (c.runs) {
      EXPECT_EQ(result.errors, "");
      EXPECT_EQ(result.output.find("ERRORE"), std::string::npos) << result.output;
    } else {
      // The report stays in every directory; the user gets one line on why.
      EXPECT_NE(result.output.find(" ERRORE #2 - \r\n"), std::string::npos) << result.output;
      EXPECT_EQ(result.errors.rfind("Tarvek: Nota: ", 0), 0U) << result.errors;
      EXPECT_NE(result.errors.find(c.hint), std::string::npos) << result.errors;
      EXPECT_NE(result.errors.find("COMSPEC"), std::string::npos) << result.errors;
      EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    }
  }
}

}  // namespace
