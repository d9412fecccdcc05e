// Making the host machine: options from the process, drives, console and the
// command line, and the status word that io_result reads.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/dos.h"
#include "platform/host/command_line.h"
#include "platform/host/machine.h"

namespace dos {

int dos_error = 0;

int io_result() {
  int status = host::machine().pending_status;
  host::machine().pending_status = 0;
  return status;
}

}  // namespace dos

namespace dos::host {

namespace {

std::unique_ptr<host_machine>& current_machine() {
  static std::unique_ptr<host_machine> current;
  return current;
}

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string host_working_directory() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.c_str();
}

std::string running_program_directory() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "";
  buffer.resize(static_cast<std::size_t>(n));
  std::size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : buffer.substr(0, slash);
}

// The largest key schedule taken: the test interface must not read a device
// or a huge file into memory.
constexpr off_t largest_key_schedule = 1 << 20;

// DOSHOST_SEED as a decimal number of 32 bits; false for anything else.
bool parse_seed(const std::string& text, unsigned& seed) {
  if (text.empty()) return false;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFULL) return false;
  }
  seed = static_cast<unsigned>(value);
  return true;
}

// A key schedule is a regular file of bounded size; empty when it is one.
std::string key_schedule_problem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "";  // the console reports what it cannot read
  if (!S_ISREG(info.st_mode)) return "DOSHOST_KEYS: " + path + " non è un file regolare";
  if (info.st_size > largest_key_schedule) return "DOSHOST_KEYS: " + path + " è più grande di 1 MiB";
  return "";
}

// A DOS command line cannot hold a parameter longer than a bounded string:
// cut, it would be another parameter. Empty when every one fits.
std::string parameter_problem(const std::vector<std::string>& parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].size() > bounded_string::capacity) {
      return "parametro " + std::to_string(i + 1) + " più lungo di 255 caratteri";
    }
  }
  return "";
}

}  // namespace

host_machine* running_machine = nullptr;

host_machine& machine_started_late() {
  if (!current_machine()) {
    // A program or test that forgot to start a machine still gets a sane one.
    std::string error;
    start_options options;
    options.host_cwd = host_working_directory();
    options.console.headless = true;
    options.console.stream_fd = -1;
    start_machine(options, error);
  }
  return *current_machine();
}

void flush_console() {
  machine().console.flush();
}

void (*flush_before_wait())() {
  host_console& console = machine().console;
  if (console.headless()) return flush_console;
  console.flush();
  return nullptr;
}

void set_pending_status(int code) {
  host_machine& m = machine();
  if (m.pending_status == 0) m.pending_status = code;
}

bool start_machine(const start_options& options, std::string& error) {
  auto fresh = std::make_unique<host_machine>();
  fresh->command_tail = build_command_tail(options.arguments);
  fresh->parameters = tail_parameters(fresh->command_tail);
  error = options.error;
  if (error.empty()) error = parameter_problem(fresh->parameters);
  if (error.empty() && !options.console.keys_file.empty()) {
    error = key_schedule_problem(options.console.keys_file);
  }
  if (!error.empty()) return false;
  fresh->program_directory = options.program_directory;
  dos_error = 0;
  // The machine is in place before its parts start, so that they may use it.
  current_machine() = std::move(fresh);
  host_machine& m = *current_machine();
  running_machine = &m;
  std::string cwd = options.host_cwd.empty() ? host_working_directory() : options.host_cwd;
  if (!m.drives.configure(options.drives_map, cwd, error)) return false;
  return m.console.start(options.console, error);
}

start_options options_from_environment(int argc, char** argv) {
  start_options options;
  for (int i = 1; i < argc; ++i) options.arguments.emplace_back(argv[i]);
  options.drives_map = env_or_empty("DOSHOST_DRIVES");
  options.host_cwd = host_working_directory();
  options.program_directory = running_program_directory();
  console_options& console = options.console;
  console.virtual_clock = env_or_empty("DOSHOST_CLOCK") == "virtual";
  std::string seed = env_or_empty("DOSHOST_SEED");
  if (!seed.empty()) {
    unsigned value = 0;
    if (parse_seed(seed, value)) {
      console.seed = value;
    } else {
      options.error = "DOSHOST_SEED: \"" + seed + "\" non è un numero decimale da 0 a 4294967295";
    }
  }
  console.keys_file = env_or_empty("DOSHOST_KEYS");
  console.speaker_file = env_or_empty("DOSHOST_SPEAKER");
  console.screen_file = env_or_empty("DOSHOST_SCREEN");
  console.sound_off = env_or_empty("DOSHOST_SOUND") == "off";
  std::string term = env_or_empty("TERM");
  console.dumb_terminal = term == "dumb";
  const char* no_color = std::getenv("NO_COLOR");
  console.no_color = (no_color != nullptr && *no_color != '\0') || console.dumb_terminal;
  return options;
}

}  // namespace dos::host
