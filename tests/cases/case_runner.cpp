// The host and DOSBox runners of the shared program cases.
#include "tests/cases/case_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/host/console/key_schedule.h"
#include "platform/host/console/screen.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace programcases {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string dos_path(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Must name the directory build_case makes: K04 with start SOTTO gives root/K04/SOTTO, and an
// empty start gives the case directory with no slash at the end.
std::string case_dir(const std::string& root, const program_case& c) {
  return root + "/" + c.id + (c.start.empty() ? "" : "/" + c.start);
}

// The map orders the files by name, so two results compare equal whatever order the directory
// lists them in. The directory must exist, or the iterator throws.
std::map<std::string, std::string> extraction_files_in(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ESTIRPAT.", 0) == 0) files[name] = testsupport::read_file(entry.path().string());
  }
  return files;
}

// vesk needs the .EXE model; the others are .COM programs.
std::string dos_file_of(const std::string& program) {
  return upper(program) + (program == "vesk" ? ".EXE" : ".COM");
}

// DOS's screen snapshot records (see platform/msdos/test_hooks-dos.cpp) in
// the host's snapshot form.
std::vector<testsupport::screen_snapshot> convert_screens(const std::string& raw) {
  static const char hex[] = "0123456789abcdef";
  std::vector<testsupport::screen_snapshot> screens;
  std::size_t at = 0;
  // Each record is an 8-byte header, the tag and four single bytes, then two bytes for each cell:
  // 80 by 25 takes 8 + 4000 bytes. A wrong tag or a short header ends the loop and keeps the
  // screens read so far.
  while (at + 8 <= raw.size() && raw.compare(at, 4, "SCRN") == 0) {
    const auto x = static_cast<unsigned char>(raw[at + 4]);
    const auto y = static_cast<unsigned char>(raw[at + 5]);
    const auto columns = static_cast<unsigned char>(raw[at + 6]);
    const auto rows = static_cast<unsigned char>(raw[at + 7]);
    at += 8;
    // A record cut off inside its cells is dropped whole, so the reads below stay within raw.
    if (at + static_cast<std::size_t>(columns) * rows * 2 > raw.size()) break;
    testsupport::screen_snapshot s;
    s.number = static_cast<int>(screens.size()) + 1;
    s.cursor_x = x + 1;
    s.cursor_y = y + 1;
    for (int row = 0; row < rows; ++row) {
      std::string text;
      std::string attributes;
      // Length in bytes of text up to its last glyph that is not blank. Cutting there drops
      // trailing blanks and never splits a UTF-8 sequence; attributes keeps two hex digits for
      // every column.
      std::size_t kept = 0;
      for (int column = 0; column < columns; ++column) {
        const auto ch = static_cast<unsigned char>(raw[at]);
        const auto attribute = static_cast<unsigned char>(raw[at + 1]);
        at += 2;
        const char32_t glyph = ch == 0 ? U' ' : dos::host::picture_glyph(dos::host::cp437_to_unicode(ch));
        dos::host::append_utf8(text, glyph);
        if (glyph != U' ') kept = text.size();
        attributes += hex[attribute >> 4];
        attributes += hex[attribute & 15];
      }
      text.resize(kept);
      s.rows.push_back(text);
      s.attributes.push_back(attributes);
    }
    screens.push_back(s);
  }
  return screens;
}

// The schedule as the DOS test hooks read it: five bytes a key.
std::string binary_schedule(const std::string& text) {
  std::vector<dos::host::schedule_line> lines;
  std::string error;
  if (!dos::host::parse_key_schedule(text, lines, error)) return {};
  std::string out;
  for (const auto& line : lines) {
    for (unsigned char code : line.codes) {
      // Every code of a line repeats the line's time, lowest byte first: 10000 is 0x2710 and goes
      // out as 10 27 00 00, then the code.
      for (int i = 0; i < 4; ++i) out += static_cast<char>((line.ms >> (8 * i)) & 0xFF);
      out += static_cast<char>(code);
    }
  }
  return out;
}

// A descending IF ERRORLEVEL ladder: the exit code of the last program
// into the file named by the first parameter.
std::string exit_code_batch() {
  std::string out = "@ECHO OFF\r\n";
  // IF ERRORLEVEL n holds for every exit code of n or more, so the highest must be asked first:
  // code 2 fails 255 down to 3 and jumps at 2. Rising order would send every code but 0 to E1.
  for (int n = 255; n > 0; --n)
    out += "IF ERRORLEVEL " + std::to_string(n) + " GOTO E" + std::to_string(n) + "\r\n";
  // Code 0 passes the whole ladder and lands here.
  out += "ECHO 0 > %1\r\nGOTO END\r\n";
  for (int n = 255; n > 0; --n) {
    out += ":E" + std::to_string(n) + "\r\nECHO " + std::to_string(n) + " > %1\r\nGOTO END\r\n";
  }
  out += ":END\r\n";
  return out;
}

}  // namespace

// A file entry needs no directory entry before it: missing parent directories are made on the way,
// and existing ones are accepted.
void build_case(const std::string& root, const program_case& c, bool for_dos) {
  fs::create_directories(root + "/" + c.id);
  for (const fixture_file& f : c.files) {
    const std::string path = root + "/" + c.id + "/" + f.path;
    if (!f.path.empty() && f.path.back() == '/') {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(fs::path(path).parent_path());
    const bool program = !f.dos_program.empty();
    testsupport::write_file(path, program && for_dos ? f.dos_program : f.content);
    if (program && !for_dos) ::chmod(path.c_str(), 0755);
  }
  if (!c.start.empty()) fs::create_directories(root + "/" + c.id + "/" + c.start);
}

// build_case must have run for the same root and case with for_dos false, since the program starts
// in the directory it makes. BIN and Z are shared by the cases of one root.
case_result run_on_host(const std::string& root, const program_case& c) {
  fs::create_directories(root + "/BIN");
  fs::create_directories(root + "/Z");
  const std::string interpreter = root + "/BIN/DOSCMD";
  // Making the link again would throw, so a root that serves several cases makes it once.
  if (!fs::exists(interpreter)) fs::create_symlink(testsupport::program_path("doscmd"), interpreter);
  const std::string screen_file = root + "/" + c.id + ".screen";
  const std::string keys_file = root + "/" + c.id + ".keys";
  // Snapshots left by an earlier run with the same id must not be read as this run's.
  std::remove(screen_file.c_str());
  testsupport::run_options options =
      testsupport::drive_run_options("C=" + root + ";Z=" + root + "/Z", case_dir(root, c), c.arguments);
  options.env["DOSHOST_SCREEN"] = screen_file;
  options.env["COMSPEC"] = c.comspec.empty() ? "C:\\BIN\\DOSCMD" : c.comspec;
  if (!c.keys.empty()) {
    testsupport::write_file(keys_file, c.keys);
    options.env["DOSHOST_KEYS"] = keys_file;
  }
  const testsupport::run_result run = testsupport::run_program(testsupport::program_path(c.program), options);
  case_result result;
  result.exit_code = run.exit_code;
  result.output = run.output;
  result.screens = testsupport::read_snapshots(screen_file);
  result.extraction_files = extraction_files_in(case_dir(root, c));
  if (!run.errors.empty()) result.problem = "standard error: " + run.errors;
  return result;
}

std::vector<std::string> used_rows(const testsupport::screen_snapshot& screen) {
  // Blank rows between filled ones stay; a screen with no text gives an empty list, as cases V06
  // and V07 expect.
  std::vector<std::string> rows = screen.rows;
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

bool dosbox_available() {
  return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

// Works in three steps: lay out all cases and write one RUN.BAT for them, run DOSBox once, then
// read each case's files back from OUT. The id names those files (.KEY, .SCR, .RC, .OUT), so ids
// must differ within a session.
std::vector<case_result> run_in_dosbox(const std::string& root, const std::string& program_dir,
                                       const std::vector<program_case>& cases, double& seconds) {
  fs::create_directories(root + "/BIN");
  fs::create_directories(root + "/OUT");
  for (const auto& entry : fs::directory_iterator(program_dir)) {
    fs::copy_file(entry.path(), root + "/BIN/" + entry.path().filename().string(),
                  fs::copy_options::overwrite_existing);
  }
  testsupport::write_file(root + "/BIN/RC.BAT", exit_code_batch());

  std::string batch = "@ECHO OFF\r\nSET DOSHOST_CLOCK=virtual\r\n";
  for (const program_case& c : cases) {
    build_case(root, c, true);
    const std::string out = "C:\\OUT\\" + c.id;
    // Always a schedule, empty when the case has no keys: a DOS program
    // waiting for a key then ends as on Ctrl-Break, as on the host.
    testsupport::write_file(root + "/OUT/" + c.id + ".KEY", binary_schedule(c.keys));
    std::string command = "C:\\BIN\\" + dos_file_of(c.program);
    for (const std::string& a : c.arguments) command += " " + a;
    batch += "CD \\" + c.id + (c.start.empty() ? "" : "\\" + dos_path(c.start)) + "\r\n";
    batch += "SET DOSHOST_KEYS=" + out + ".KEY\r\n";
    batch += "SET DOSHOST_SCREEN=" + out + ".SCR\r\n";
    if (!c.comspec.empty()) batch += "SET COMSPEC=" + c.comspec + "\r\n";
    if (c.break_at_read != 0) batch += "SET DOSHOST_BREAK_READS=" + std::to_string(c.break_at_read) + "\r\n";
    if (!c.critical_error.empty()) batch += "SET DOSHOST_CRITICAL=" + c.critical_error + "\r\n";
    if (c.old_cpu) batch += "SET DOSHOST_CPU=286\r\n";
    // The ladder must follow the program at once, before another command can change the error
    // level. CALL brings control back to RUN.BAT; without it the batch would end at the first
    // case.
    batch += "CLS\r\n" + command + "\r\nCALL C:\\BIN\\RC.BAT " + out + ".RC\r\n";
    // All cases share one DOS environment, so what one case sets must be cleared before the next.
    if (c.break_at_read != 0) batch += "SET DOSHOST_BREAK_READS=\r\n";
    if (!c.critical_error.empty()) batch += "SET DOSHOST_CRITICAL=\r\n";
    // A case with a second run keeps the old CPU setting until that run is over.
    if (c.old_cpu && !c.standard_output) batch += "SET DOSHOST_CPU=\r\n";
    if (!c.comspec.empty()) batch += "SET COMSPEC=Z:\\COMMAND.COM\r\n";
    if (c.standard_output) {
      // The second run is there for standard output; with this variable removed, the screens read
      // back are those of the first run.
      batch += "SET DOSHOST_SCREEN=\r\n";
      batch += command + " > " + out + ".OUT\r\n";
      if (c.old_cpu) batch += "SET DOSHOST_CPU=\r\n";
    }
  }
  batch += "CD \\\r\n";
  testsupport::write_file(root + "/RUN.BAT", batch);
  // DOSBox as fast and as quiet as it goes: no window, no sound, a fixed
  // speed (faster here than "max").
  const std::string config = root + "/dosbox.conf";
  testsupport::write_file(
      config,
      "[sdl]\noutput=surface\n[dosbox]\nmemsize=16\n[cpu]\ncore=normal\ncycles=fixed 200000\n"
      "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[render]\nframeskip=10\n"
      "[autoexec]\nmount c \"" +
          root + "\"\nc:\ncall RUN.BAT\nexit\n");
  const std::string log = root + "/dosbox.log";
  // The limit of 120 seconds holds for the whole session, not for one case.
  const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf '" +
                              config + "' -noconsole >'" + log + "' 2>&1";
  const auto started = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::vector<case_result> results;
  for (const program_case& c : cases) {
    case_result r;
    const std::string base = root + "/OUT/" + c.id;
    const std::string code = testsupport::read_file(base + ".RC");
    // With no code to read, exit_code stays -1. The status in the message is the raw value of
    // std::system: on Linux a session stopped by timeout, exit code 124, shows as 31744.
    if (code.empty()) {
      r.problem =
          "no exit code from DOSBox (status " + std::to_string(status) + "): " + testsupport::read_file(log);
    } else {
      r.exit_code = std::atoi(code.c_str());
    }
    r.output = testsupport::read_file(base + ".OUT");
    r.screens = convert_screens(testsupport::read_file(base + ".SCR"));
    r.extraction_files = extraction_files_in(case_dir(root, c));
    results.push_back(r);
  }
  return results;
}

}  // namespace programcases
