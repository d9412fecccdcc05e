#include "tests/windows/wine_runner.h"

#include <cstdlib>
#include <filesystem>

#include "platform/host/console/screen.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace winecases {

namespace fs = std::filesystem;
using programcases::case_result;
using programcases::program_case;

namespace {

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The Windows helper that stands for a fixture's DOS program.
std::string helper_for(const std::string& dos_program) {
  const std::string name = dos_program == programcases::tail_com ? "tail.exe" : "hello.exe";
  return std::string(WINDOWS_HELPER_DIR) + "/" + name;
}

std::string windows_path(const std::string& relative) {
  std::string out = "C:\\" + relative;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace

bool wine_available() {
  return std::system("command -v wine >/dev/null 2>&1") == 0;
}

std::string utf8_of_cp437(const std::string& bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    if (byte < 128) {
      out += static_cast<char>(byte);
    } else {
      dos::host::append_utf8(out, dos::host::cp437_to_unicode(byte));
    }
  }
  return out;
}

case_result run_under_wine(const program_case& c, const wine_options& how) {
  const std::string root = WINE_DRIVE;
  fs::remove_all(root + "/" + c.id);
  programcases::build_case(root, c, false);
  for (const programcases::fixture_file& f : c.files) {
    if (f.dos_program.empty()) continue;
    fs::copy_file(helper_for(f.dos_program), root + "/" + c.id + "/" + f.path,
                  fs::copy_options::overwrite_existing);
  }
  fs::create_directories(root + "/OUT");
  const std::string screen = "OUT/" + c.id + ".SCR";
  const std::string keys = "OUT/" + c.id + ".KEY";
  fs::remove(root + "/" + screen);
  // Always a schedule, empty when the case has no keys: a program waiting
  // for a key then ends as on Ctrl-Break, as in the other runs.
  testsupport::write_file(root + "/" + keys, c.keys);

  testsupport::run_options options;
  // The seam's probe is a test helper, the others are the programs.
  const std::string directory = c.program == "Seamprob" ? WINDOWS_HELPER_DIR : WINDOWS_PROGRAM_DIR;
  options.arguments = {directory + "/" + lower(c.program) + ".exe"};
  for (const std::string& a : c.arguments) options.arguments.push_back(a);
  options.cwd = root + "/" + c.id + (c.start.empty() ? "" : "/" + c.start);
  options.env["WINEPREFIX"] = WINE_PREFIX;
  options.env["WINEDEBUG"] = "-all";
  // An English locale: the OEM code page is 437, as the table's DOS has it.
  options.env["LANG"] = "C.UTF-8";
  options.env["DOSHOST_CLOCK"] = "virtual";
  options.env["DOSHOST_SCREEN"] = windows_path(screen);
  options.env["DOSHOST_KEYS"] = windows_path(keys);
  if (!c.comspec.empty()) options.env["COMSPEC"] = c.comspec;
  for (const auto& [name, value] : how.env) options.env[name] = value;
  options.timeout_seconds = 120;
  std::string program = "/usr/bin/wine";
  std::string line = program;
  for (const std::string& a : options.arguments) line += " '" + a + "'";
  if (how.on_console) {
    options.arguments = {"-qec", line, "/dev/null"};
    program = "/usr/bin/script";
  } else if (!how.output_file.empty()) {
    options.arguments = {"-c", "exec " + line + " >'" + how.output_file + "'"};
    program = "/bin/sh";
  }
  const testsupport::run_result run = testsupport::run_program(program, options);

  case_result result;
  result.exit_code = run.exit_code;
  result.output = utf8_of_cp437(run.output);
  result.screens = testsupport::read_snapshots(root + "/" + screen);
  for (const auto& entry :
       fs::directory_iterator(root + "/" + c.id + (c.start.empty() ? "" : "/" + c.start))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ESTIRPAT.", 0) == 0)
      result.extraction_files[name] = testsupport::read_file(entry.path().string());
  }
  if (!run.errors.empty()) result.problem = "standard error: " + run.errors;
  return result;
}

}  // namespace winecases
