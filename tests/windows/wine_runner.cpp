#include "tests/windows/wine_runner.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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

// The Windows helper that stands for a fixture's DOS program; the Wine runs'
// own helpers stand as their name.
std::string helper_for(const std::string& dos_program) {
  std::string name = dos_program == programcases::tail_com ? "tail.exe" : "hello.exe";
  if (dos_program == attesa_helper) name = "attesa.exe";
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

namespace {

// The case's directory C:\<id>, built afresh, with the Windows helpers as
// its started programs.
void build_on_drive(const program_case& c) {
  const std::string root = WINE_DRIVE;
  fs::remove_all(root + "/" + c.id);
  programcases::build_case(root, c, false);
  for (const programcases::fixture_file& f : c.files) {
    if (f.dos_program.empty()) continue;
    fs::copy_file(helper_for(f.dos_program), root + "/" + c.id + "/" + f.path,
                  fs::copy_options::overwrite_existing);
  }
}

std::string program_of(const program_case& c) {
  // A program of the fixture, by its name.
  if (c.program.find('.') != std::string::npos) return std::string(WINE_DRIVE) + "/" + c.id + "/" + c.program;
  // The seam's probe is a test helper, the others are the programs.
  const std::string directory = c.program == "Seamprob" ? WINDOWS_HELPER_DIR : WINDOWS_PROGRAM_DIR;
  return directory + "/" + lower(c.program) + ".exe";
}

}  // namespace

pty_run run_on_wine_pty(const program_case& c, const std::vector<pty_step>& steps, bool virtual_clock) {
  build_on_drive(c);
  const std::string cwd = std::string(WINE_DRIVE) + "/" + c.id + (c.start.empty() ? "" : "/" + c.start);
  std::vector<std::string> argv_strings = {"/usr/bin/wine", program_of(c)};
  for (const std::string& a : c.arguments) argv_strings.push_back(a);
  std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm",
                                          "WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all"};
  if (const char* home = std::getenv("HOME")) env_strings.push_back(std::string("HOME=") + home);
  if (virtual_clock) env_strings.emplace_back("DOSHOST_CLOCK=virtual");
  if (!c.comspec.empty()) env_strings.push_back("COMSPEC=" + c.comspec);
  std::vector<char*> argv = testsupport::exec_list(argv_strings);
  std::vector<char*> envp = testsupport::exec_list(env_strings);

  pty_run run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return run;
  if (child == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(120);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(122);
  }
  std::size_t next_step = 0;
  std::size_t searched_from = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int status = 0;
  bool ended = false;
  int quiet_after_end = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
      if (n <= 0 && ended) break;  // the terminal closed with the program's end
    } else if (ended && ++quiet_after_end > 40) {
      break;  // Wine's console may draw the last of it after the end: 2 s for that
    }
    if (!ended && ::waitpid(child, &status, WNOHANG) == child) ended = true;
    if (next_step >= steps.size()) continue;
    const std::size_t found = run.output.find(steps[next_step].when, searched_from);
    if (found == std::string::npos) continue;
    searched_from = found + steps[next_step].when.size();
    // A moment for the program to come to its read: the program that ended
    // within it took keys that were never typed.
    ::poll(nullptr, 0, 700);
    if (!ended && ::waitpid(child, &status, WNOHANG) == child) ended = true;
    if (ended && run.ended_before_step < 0) run.ended_before_step = static_cast<int>(next_step);
    const std::string& send = steps[next_step].send;
    if (!ended) {
      const ssize_t ignored = ::write(master, send.data(), send.size());
      (void)ignored;
    }
    ++next_step;
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  } else {
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ::close(master);
  return run;
}

case_result run_under_wine(const program_case& c, const wine_options& how) {
  const std::string root = WINE_DRIVE;
  build_on_drive(c);
  fs::create_directories(root + "/OUT");
  const std::string screen = "OUT/" + c.id + ".SCR";
  const std::string keys = "OUT/" + c.id + ".KEY";
  fs::remove(root + "/" + screen);
  // Always a schedule, empty when the case has no keys: a program waiting
  // for a key then ends as on Ctrl-Break, as in the other runs.
  testsupport::write_file(root + "/" + keys, c.keys);

  testsupport::run_options options;
  options.arguments = {program_of(c)};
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
