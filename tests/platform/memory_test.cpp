// Programs whose host runs out of memory, seen from outside: under a small
// address space (RLIMIT_AS), a directory too big to be listed in it, a command
// looked up there, and an extraction file whose write block cannot be had.
// Memory that runs out is a DOS error where the call reports one, a smaller
// listing or block, or a clean end; never an abort that loses what was written.
//
// Each limit is what the same run takes in a small directory, plus a margin
// far below what the big directory would need: the programs map different
// amounts at start (linked statically or not, a libc of any size), and so the
// limits fit each of them. A program built with AddressSanitizer cannot start
// in a small address space at all (its shadow memory alone is terabytes of
// it), so these cases run in the release build only.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMORY_TEST_SANITIZED 1
#endif
#endif

namespace {

using testsupport::program_path;
using testsupport::run_options;
using testsupport::run_program;
using testsupport::run_result;
using testsupport::temp_dir;

#if defined(MEMORY_TEST_SANITIZED)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

constexpr long kib = 1024;
constexpr long mib = 1024 * kib;

// The big directory: its listing takes some 4.5 MiB, its folded names
// several times that; the margin given beyond a small run is 1 MiB.
constexpr int big_count = 20000;
constexpr std::size_t big_name_length = 200;
constexpr long directory_margin = mib;

// The command the runners look up: a host name in lower case, typed in upper
// case, so that the look-up folds the names of the directory it lies in.
constexpr const char* command_script = "#!/bin/sh\necho COMANDO-ESEGUITO\n";

void make_command(const temp_dir& dir) {
  dir.write("mycmd", command_script);
  ::chmod((dir / "mycmd").c_str(), 0755);
}

// Empty files of long names without an extension, so that "*" selects them.
void fill_big(const temp_dir& dir) {
  for (int i = 0; i < big_count; ++i) {
    std::string name = std::to_string(100000 + i);
    name.resize(big_name_length, 'x');
    const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
}

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The smallest address space (to a page) in which the run succeeds as ok
// judges it.
long smallest_address_space(const std::string& program, run_options options,
                            const std::function<bool(const run_result&)>& ok) {
  long fails = 0;
  long works = 512 * mib;
  options.address_space_limit = works;
  const run_result roomy = run_program(program, options);
  EXPECT_TRUE(ok(roomy)) << "exit " << roomy.exit_code << "\n" << roomy.output << roomy.errors;
  while (works - fails > 4096) {
    const long middle = (fails + works) / 2 / 4096 * 4096;
    options.address_space_limit = middle;
    (ok(run_program(program, options)) ? works : fails) = middle;
  }
  return works;
}

class OutOfMemory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (sanitized) return;
    small_ = new temp_dir;
    small_->write("a", "");
    small_->write("b", "");
    make_command(*small_);
    big_ = new temp_dir;
    fill_big(*big_);
    make_command(*big_);
  }
  static void TearDownTestSuite() {
    delete small_;
    delete big_;
    small_ = nullptr;
    big_ = nullptr;
  }
  void SetUp() override {
    if (sanitized) GTEST_SKIP() << "AddressSanitizer cannot run in a small address space";
  }

  static run_options in(const temp_dir& dir, const std::vector<std::string>& arguments) {
    run_options options = testsupport::drive_run_options("C=" + dir.path(), dir.path(), arguments);
    options.timeout_seconds = 120;
    return options;
  }

  static temp_dir* small_;
  static temp_dir* big_;
};

temp_dir* OutOfMemory::small_ = nullptr;
temp_dir* OutOfMemory::big_ = nullptr;

TEST_F(OutOfMemory, DirectoryTooBigForMemoryGoesOnWithWhatFits) {
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> shown;     // in the small directory and in the big one
    std::vector<std::string> reported;  // in the big one only
  } cases[] = {
      // Kelvaro counts what could be listed and reports nothing, as for any failed search.
      {"Kelvaro", {"/Q"}, {"Totale:"}, {}},
      {"Kelvaro", {}, {"*** Kelvaro *** ", "Totale:"}, {}},
      // vesk searches what could be listed and reports the search's error.
      {"vesk",
       {"XY", "*", "-", "-"},
       {"V.E.S.K.", " - Stringa NON Trovata."},
       {"Errore Dos N.8: Non Abbastanza Memoria"}},
      // The runners find the command without an index of the directory's folded names.
      {"Tarvek", {"MYCMD"}, {"COMANDO-ESEGUITO", " USAT"}, {}},
      {"Orvantel", {"MYCMD"}, {"*** Orvantel *** ", "COMANDO-ESEGUITO"}, {}},
  };
  for (const auto& c : cases) {
    const std::string what = c.program + (c.arguments.empty() ? "" : " " + c.arguments[0]);
    const std::string program = program_path(c.program);
    const long small_need =
        smallest_address_space(program, in(*small_, c.arguments), [&](const run_result& r) {
          bool ok = r.exit_code == 0 && r.errors.empty();
          for (const std::string& part : c.shown) ok = ok && holds(r.output, part);
          return ok;
        });
    run_options options = in(*big_, c.arguments);
    options.address_space_limit = small_need + directory_margin;
    const run_result result = run_program(program, options);
    EXPECT_EQ(result.exit_code, 0) << what << "\n" << result.errors;
    EXPECT_EQ(result.errors, "") << what;
    for (const std::string& part : c.shown) EXPECT_TRUE(holds(result.output, part)) << what << ": " << part;
    for (const std::string& part : c.reported) {
      EXPECT_TRUE(holds(result.output, part)) << what << ": " << part;
    }
  }
}

TEST_F(OutOfMemory, ExtractionFileKeepsItsTextWithoutTheFullWriteBlock) {
  temp_dir dir;
  dir.write("A.TXT", "nothing to find here\r\n");
  std::string text = "XY";
  while (text.size() < 200 * kib) text += "una riga di testo da tagliare, senza la stringa\r\n";
  dir.write("B.TXT", text);
  const std::string vesk = program_path("vesk");
  // What a search without an occurrence takes: the write block comes on top of it.
  const long need = smallest_address_space(vesk, in(dir, {"XY", "A.TXT", "-", "-"}), [](const run_result& r) {
    return r.exit_code == 0 && holds(r.output, "Stringa NON Trovata");
  });
  run_options options = in(dir, {"XY", "B.TXT", "-", "-"});
  // Less than the 512 KiB block, enough for a smaller one.
  options.address_space_limit = need + 256 * kib;
  const run_result result = run_program(vesk, options);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(holds(result.output, "ESTIRPAT.001")) << result.output;
  ASSERT_TRUE(dir.exists("ESTIRPAT.001"));
  EXPECT_EQ(dir.read("ESTIRPAT.001").size(), text.size());
  EXPECT_TRUE(dir.read("ESTIRPAT.001") == text);
}

TEST_F(OutOfMemory, NoMemoryToStartEndsWithAReport) {
  // vesk is linked dynamically: below what it needs to run, a band of limits
  // lets it load but not build its machine.
  const std::string vesk = program_path("vesk");
  run_options options = in(*small_, {"XY", "a", "-", "-"});
  const long need =
      smallest_address_space(vesk, options, [](const run_result& r) { return r.exit_code == 0; });
  int reported = 0;
  for (long limit = need - 8 * kib; limit > need - mib; limit -= 8 * kib) {
    options.address_space_limit = limit;
    const run_result result = run_program(vesk, options);
    if (result.exit_code == 0) continue;  // a run that took a little less than the one measured
    if (result.exit_code == 203) {
      ++reported;
      EXPECT_EQ(result.errors, "\r\nErrore di esecuzione 203: memoria esaurita.\r\n") << limit;
      continue;
    }
    // Lower still, not even the loader can map the program (or the C library
    // fails before the program's first instruction).
    EXPECT_TRUE(result.exit_code == 127 || result.exit_code == 128 + SIGSEGV)
        << limit << ": exit " << result.exit_code << "\n"
        << result.errors;
    break;
  }
  EXPECT_GT(reported, 0);
}

}  // namespace
