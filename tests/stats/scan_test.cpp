// What Kelvaro counts in real directories, and how it lists and totals them.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/stats/kelvaro_run.h"

namespace {

namespace fs = std::filesystem;
using kelvarotest::kelvaro_output;
using kelvarotest::run_kelvaro;
using kelvarotest::total_line;

std::string blanks(std::size_t count) {
  return std::string(count, ' ');
}

// A list line with the name padded to 20 characters; size_field is the printed size.
std::string list_line(const std::string& name, std::size_t shown_columns, const std::string& size_field) {
  // The caller passes the shown width because name.size() counts bytes, and an accented letter
  // takes two of them. The comparison comes before the subtraction because std::size_t is
  // unsigned: a name of 21 columns would otherwise ask for a huge run of blanks. Names of 20
  // columns or more get no padding, so size_field follows at once.
  return "  " + name + blanks(shown_columns < 20 ? 20 - shown_columns : 0) + size_field;
}

// ASSERT_EQ returns from the function it stands in, so this helper has to return void.
void make_fifo(const std::string& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// Each entry kind gets its own size, so a wrong total points to its cause. The expected 30 is 3 +
// 10 + 10 + 7: the link to a file counts with the 10 bytes of its target, while the FIFO, the
// directories and the link to a directory add nothing.
TEST(KelvaroScan, CountsPlainHiddenAndReadOnlyFilesButNoSystemEntryOrDirectory) {
  testsupport::temp_dir drive;
  drive.write("work/b.txt", "0123456789");
  drive.write("work/.nascosto", "abc");
  drive.write("work/sola.txt", "1234567");
  ASSERT_EQ(::chmod((drive / "work/sola.txt").c_str(), 0444), 0);
  // These 100 bytes would lift the total to 130 if the scan went down into subdirectories.
  drive.write("work/sotto/dentro.txt", std::string(100, 'x'));
  drive.make_dir("work/vuota");
  make_fifo(drive / "work/coda");
  fs::create_symlink("b.txt", drive / "work/legame");
  fs::create_directory_symlink("sotto", drive / "work/cartella-legame");

  const kelvaro_output listed = run_kelvaro(drive, "work", {"/V"});
  EXPECT_EQ(listed.exit_code, 0);
  const std::vector<std::string> expected = {
      "",
      kelvaro::banner_text,
      list_line(".nascosto", 9, "       3"),
      list_line("b.txt", 5, "      10"),
      list_line("legame", 6, "      10"),
      list_line("sola.txt", 8, "       7"),
      total_line("    4", "         30"),
  };
  EXPECT_EQ(listed.lines, expected);

  // Without /V the list lines go, but count and bytes must stay as they were.
  const kelvaro_output plain = run_kelvaro(drive, "work", {});
  EXPECT_EQ(plain.exit_code, 0);
  const std::vector<std::string> expected_plain = {"", kelvaro::banner_text,
                                                   total_line("    4", "         30")};
  EXPECT_EQ(plain.lines, expected_plain);
}

TEST(KelvaroScan, DirectoryWithoutFilesTotalsZero) {
  struct empty_case {
    const char* what;
    std::vector<std::string> directories;
    std::vector<std::string> fifos;
    const char* cwd;
  };
  const empty_case cases[] = {
      {"empty root", {}, {}, ""},
      {"root with only subdirectories", {"uno", "due/tre"}, {}, ""},
      {"empty subdirectory", {"work"}, {}, "work"},
      {"subdirectory with a directory and a FIFO", {"work/dentro"}, {"work/coda"}, "work"},
  };
  for (const empty_case& c : cases) {
    // A new drive for each case, so no entry of an earlier one can be counted.
    testsupport::temp_dir drive;
    for (const std::string& dir : c.directories) drive.make_dir(dir);
    for (const std::string& fifo : c.fifos) make_fifo(drive / fifo);
    const kelvaro_output out = run_kelvaro(drive, c.cwd, {"/V"});
    EXPECT_EQ(out.exit_code, 0) << c.what;
    const std::vector<std::string> expected = {"", kelvaro::banner_text, total_line("    0", "          0")};
    EXPECT_EQ(out.lines, expected) << c.what;
  }
}

TEST(KelvaroScan, ListLinesPadNamesByShownCharacters) {
  testsupport::temp_dir drive;
  drive.write("work/a", "");
  drive.write("work/due parole.txt", std::string(1234, 'x'));
  drive.write("work/perch\xC3\xA9 cos\xC3\xAC.txt", std::string(123456, 'x'));  // 15 characters, 17 bytes
  drive.write("work/12345678901234567890", "12345");                            // exactly 20
  // The name has 36 columns, so it runs past the 20 and is not cut. The single blank before
  // 999.999 in the expected line belongs to the size field, which is 8 wide for a number of 7
  // characters.
  drive.write("work/un-nome-molto-piu-lungo-di-venti.txt", std::string(999999, 'x'));
  drive.write("work/\xD0\xBA\xD0\xBE\xD1\x82", "1");  // Cyrillic, 3 characters

  const kelvaro_output out = run_kelvaro(drive, "work", {"/Q", "/V"});
  EXPECT_EQ(out.exit_code, 0);
  const std::vector<std::string> expected = {
      "",
      list_line("12345678901234567890", 20, "       5"),
      list_line("a", 1, "       0"),
      list_line("due parole.txt", 14, "   1.234"),
      list_line("perch\xC3\xA9 cos\xC3\xAC.txt", 15, " 123.456"),
      "  un-nome-molto-piu-lungo-di-venti.txt 999.999",
      list_line("\xD0\xBA\xD0\xBE\xD1\x82", 3, "       1"),
      total_line("    6", "  1.124.695"),
  };
  EXPECT_EQ(out.lines, expected);
}

// Each control character becomes one question mark, whatever its length in bytes: U+009B is two
// bytes in UTF-8 but fills one column, so z?2Jz is padded as 5. A raw CR or LF in a name would
// also be reported by split_lines as a stray line end.
TEST(KelvaroScan, NameWithControlCodesStaysOneLine) {
  testsupport::temp_dir drive;
  drive.write("work/riga\nnuova", "12");
  drive.write("work/ritorno\rcarrello", "123");
  drive.write("work/x\x1b[2Jy", "1");
  // Octal escapes end after three digits, so the 2 that follows stays a character of the name. A
  // hex escape would take it in as a further digit.
  drive.write("work/z\302\2332Jz",
              "1");  // U+009B, the 8-bit CSI
  drive.write("work/~\x7f", "1");
  const kelvaro_output out = run_kelvaro(drive, "work", {"/Q", "/V"});
  EXPECT_EQ(out.exit_code, 0);
  const std::vector<std::string> expected = {
      "",
      list_line("riga?nuova", 10, "       2"),
      list_line("ritorno?carrello", 16, "       3"),
      list_line("x?[2Jy", 6, "       1"),
      list_line("z?2Jz", 5, "       1"),
      list_line("~?", 2, "       1"),
      total_line("    5", "          8"),
  };
  EXPECT_EQ(out.lines, expected);
}

// Sizes of 5, 3 and 2 GiB add up to 10 GiB, or 10.737.418.240. Cut to 32 bits, the first would
// print as 1.073.741.824. The numbers are wider than their fields of 8 and 11, which must grow and
// not drop digits.
TEST(KelvaroScan, SizesAndTotalsPastTwoGibibytesPrintTrue) {
  testsupport::temp_dir drive;
  drive.make_dir("work");
  // Sparse files: the sizes are real, the disk holds almost nothing.
  for (const auto& [name, size] : {std::pair{"enorme", 5368709120ULL}, std::pair{"grande", 3221225472ULL},
                                   std::pair{"medio", 2147483648ULL}}) {
    drive.write("work/" + std::string(name), "");
    // resize_file works on an existing file only, hence the empty write before it.
    fs::resize_file(drive / ("work/" + std::string(name)), size);
  }
  const kelvaro_output out = run_kelvaro(drive, "work", {"/Q", "/V"});
  EXPECT_EQ(out.exit_code, 0);
  const std::vector<std::string> expected = {
      "",
      list_line("enorme", 6, "5.368.709.120"),
      list_line("grande", 6, "3.221.225.472"),
      list_line("medio", 5, "2.147.483.648"),
      total_line("    3", "10.737.418.240"),
  };
  EXPECT_EQ(out.lines, expected);
}

TEST(KelvaroScan, CountOfThousandsIsGrouped) {
  testsupport::temp_dir drive;
  // 1234 files of 2 bytes give 2.468, and 1.234 exactly fills the count's 5 columns.
  for (int i = 0; i < 1234; ++i) drive.write("work/f" + std::to_string(i), "xy");
  const kelvaro_output out = run_kelvaro(drive, "work", {"/Q"});
  EXPECT_EQ(out.exit_code, 0);
  const std::vector<std::string> expected = {"", total_line("1.234", "      2.468")};
  EXPECT_EQ(out.lines, expected);
}

TEST(KelvaroScan, DirectoryFlagPutsThePathInThirtyFourColumns) {
  const std::string tail = "    1 file,            4 byte";
  const std::string long_path =
      std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(50, 'c');
  const std::string long_dos =
      std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(50, 'c');
  // Two more characters make 257, so the cut falls right after long_dos and both long cases share
  // that expected text.
  const std::string longer_path = long_path + "cd";
  struct path_case {
    // Points into long_path and longer_path for the last two cases, so those strings must outlive
    // the table.
    const char* cwd;
    std::string path;  // as shown
    // Shown characters, not bytes: the accented path has 8 columns in 9 bytes.
    std::size_t columns;
  };
  const path_case cases[] = {
      {"", "C:\\", 3},
      {"work", "C:\\work", 7},
      {"citt\xC3\xA0", "C:\\citt\xC3\xA0", 8},
      {"a/bcdefghijklmnopqrstuvwxyz0123", "C:\\a\\bcdefghijklmnopqrstuvwxyz0123", 34},
      {"Un Direttorio/Dal Nome Piuttosto Lungo", "C:\\Un Direttorio\\Dal Nome Piuttosto Lungo", 41},
      {"riga\nnuova", "C:\\riga?nuova", 13},
      {"c\302\233d", "C:\\c?d", 6},
      // A path of 255 characters is shown whole; a longer one is cut there and marked.
      {long_path.c_str(), "C:\\" + long_dos, 255},
      {longer_path.c_str(), "C:\\" + long_dos + "...", 258},
  };
  for (const path_case& c : cases) {
    testsupport::temp_dir drive;
    drive.write(std::string(c.cwd) + (c.cwd[0] == '\0' ? "" : "/") + "dati", "1234");
    const kelvaro_output out = run_kelvaro(drive, c.cwd, {"/D", "/Q"});
    EXPECT_EQ(out.exit_code, 0) << c.path;
    // From 34 columns on there is no padding, and only the one blank added below parts the path
    // from the count.
    const std::string padding = c.columns < 34 ? blanks(34 - c.columns) : "";
    const std::vector<std::string> expected = {"", c.path + padding + " " + tail};
    EXPECT_EQ(out.lines, expected) << c.path;
  }
}

TEST(KelvaroScan, UnreadableDirectoryTotalsZero) {
  testsupport::temp_dir drive;
  drive.write("work/segreto.txt", "12345");
  testsupport::give_to_unprivileged(drive.path());
  // Search (x) but no read: the directory can be current, yet not listed.
  ASSERT_EQ(::chmod((drive / "work").c_str(), 0111), 0);
  testsupport::run_options options;
  options.arguments = {"/D", "/V"};
  // Permission bits do not stop root, so the run must not have its rights. run_kelvaro takes no
  // such option, which is why the options are built by hand here.
  options.unprivileged = true;
  options.env["DOSHOST_DRIVES"] = "C=" + drive.path();
  options.cwd = drive / "work";
  const testsupport::run_result result =
      testsupport::run_program(testsupport::program_path("Kelvaro"), options);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  const std::vector<std::string> expected = {"", kelvaro::banner_text,
                                             "C:\\work" + blanks(27) + " " + "    0 file,            0 byte"};
  EXPECT_EQ(kelvarotest::split_lines(result.output), expected) << result.errors;
}

// Each list line is 32 bytes with its CR LF, so 6000 of them make 192,000 bytes, against the 64
// KiB a Linux pipe holds by default. Death by SIGPIPE would show as 141 in place of the 0.
TEST(KelvaroScan, OutputIntoAClosedPipeEndsNormally) {
  testsupport::temp_dir drive;
  // Far more than a pipe holds, so the writes fail once the reader has gone.
  for (int i = 0; i < 6000; ++i) drive.write("work/file-numero-" + std::to_string(i), "x");
  testsupport::run_options options;
  // PIPESTATUS exists in bash but not in plain sh. It is needed because the shell's own exit code
  // is that of echo and says nothing about Kelvaro.
  options.arguments = {"-c", "\"$0\" /V | head -c 1; echo \" ${PIPESTATUS[0]}\"",
                       testsupport::program_path("Kelvaro")};
  options.env["DOSHOST_DRIVES"] = "C=" + drive.path();
  options.cwd = drive / "work";
  const testsupport::run_result result = testsupport::run_program("/bin/bash", options);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  // The first byte of the output (CR of the empty line), then Kelvaro's own exit code.
  EXPECT_EQ(result.output, "\r 0\n") << result.errors;
}

// A count is of the directory as it is: the file its own output is
// redirected to is counted and listed like any other.
TEST(KelvaroScan, ItsOwnRedirectedOutputIsCounted) {
  testsupport::temp_dir drive;
  drive.write("work/a.txt", "12345");
  testsupport::run_options options;
  // The shell creates ELENCO.TXT before Kelvaro starts, so the scan finds it. With exec the
  // program replaces the shell, and the exit code checked below is its own.
  options.arguments = {"-c", "exec \"$0\" /V /Q > ELENCO.TXT", testsupport::program_path("Kelvaro")};
  options.env["DOSHOST_DRIVES"] = "C=" + drive.path();
  options.cwd = drive / "work";
  const testsupport::run_result result = testsupport::run_program("/bin/sh", options);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  const std::vector<std::string> lines = kelvarotest::split_lines(drive.read("work/ELENCO.TXT"));
  ASSERT_EQ(lines.size(), 4u);
  // Index 2 expects a.txt to come first, although E has the lower byte value. Only the start of
  // the line is compared, since the file's size depends on how much was already written when it
  // was read.
  EXPECT_EQ(lines[2].rfind("  ELENCO.TXT ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("Totale:     2 file,", 0), 0u) << lines[3];
}

// Parses a list or total line: the number in the last field, dots removed.
long long last_number(const std::string& line, std::size_t end) {
  // end is the index just past the number. In "1.234 file," preceded by a blank, the search goes
  // back from the 4 to that blank and the result is 1234. An empty field would make stoll throw.
  std::size_t start = line.rfind(' ', end - 1);
  std::string digits;
  for (std::size_t i = start + 1; i < end; ++i) {
    if (line[i] != '.') digits += line[i];
  }
  return std::stoll(digits);
}

// Deletion races with the scan, so the exact count is unknown. What must hold for any interleaving
// is that the total line agrees with the lines listed above it.
TEST(KelvaroScan, FilesVanishingDuringTheScanKeepTheTotalsTrue) {
  testsupport::temp_dir drive;
  constexpr int file_count = 20000;
  for (int i = 0; i < file_count; ++i) drive.write("work/f" + std::to_string(i), std::string(i % 7, 'x'));
  kelvaro_output out;
  std::thread run([&] { out = run_kelvaro(drive, "work", {"/Q", "/V"}); });
  // No ASSERT may stand between the thread's start and join: an early return would destroy a
  // joinable thread, which ends the whole test program. Only after join may out be read.
  for (int i = 0; i < file_count; i += 2) ::unlink((drive / ("work/f" + std::to_string(i))).c_str());
  run.join();

  EXPECT_EQ(out.exit_code, 0) << out.errors;
  ASSERT_GE(out.lines.size(), 2u);
  EXPECT_EQ(out.lines.front(), "");
  long long listed = 0;
  long long bytes = 0;
  // Skips the empty first line and the total at the end.
  for (std::size_t i = 1; i + 1 < out.lines.size(); ++i) {
    const std::string& line = out.lines[i];
    ASSERT_TRUE(line.starts_with("  f")) << line;
    // 2 blanks, 20 columns of name and 8 of size; the longest name here, such as f19999, has 6
    // characters.
    ASSERT_EQ(line.size(), 30u) << line;
    ++listed;
    bytes += last_number(line, line.size());
  }
  const std::string& total = out.lines.back();
  ASSERT_TRUE(total.starts_with("Totale: ")) << total;
  const std::size_t file_word = total.find(" file,  ");
  ASSERT_NE(file_word, std::string::npos) << total;
  EXPECT_EQ(last_number(total, file_word), listed);
  // The 5 characters left out are the closing " byte".
  EXPECT_EQ(last_number(total, total.size() - 5), bytes);
  // The 10000 files with odd numbers are never deleted, so they must all be listed.
  EXPECT_GE(listed, file_count / 2);
  EXPECT_LE(listed, file_count);
}

}  // namespace
