// Program start and end on Windows: the command line as a DOS command tail,
// the test interface's settings, Ctrl-C and Ctrl-Break through the console's
// control handler, exec_program through CreateProcessW, the environment with
// COMSPEC, the clock, the speaker (Beep) and the random numbers.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/common/random_series.h"
#include "platform/dos.h"
#include "platform/windows/machine-windows.h"

namespace dos {

std::uint8_t text_attribute = 7;
int dos_error = 0;

namespace win {

int pending_status = 0;
test_settings settings;

namespace {

// The command tail: what follows the program's own name on the command line,
// in the OEM code page.
std::string command_tail;

volatile LONG break_count = 0;
HANDLE break_signal = nullptr;
bool ending = false;  // the end by a break is under way: no second one

BOOL WINAPI on_control(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedIncrement(&break_count);
    SetEvent(break_signal);
    return TRUE;
  }
  return FALSE;  // closing the console ends the program as Windows ends it
}

// The command line less the program's name, as Windows splits that name off:
// up to the closing quote when it starts with one, else up to a blank.
std::wstring tail_of(const wchar_t* line) {
  const wchar_t* p = line;
  if (*p == L'"') {
    ++p;
    while (*p != L'\0' && *p != L'"') ++p;
    if (*p == L'"') ++p;
  } else {
    while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
  }
  return p;
}

std::uint64_t start_tick = 0;
std::uint64_t virtual_now = 0;

// A decimal number of 32 bits, or false.
bool parse_seed(const std::wstring& text, std::uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t n = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  if (n > 0xFFFFFFFFULL) return false;
  value = static_cast<std::uint32_t>(n);
  return true;
}

std::wstring env_wide(const wchar_t* name) {
  wchar_t buffer[1024];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
  if (n == 0 || n >= 1024) return {};
  return std::wstring(buffer, n);
}

// A bad setting of the test interface: one line on standard error, 125.
[[noreturn]] void refuse_setting(const std::string& reason) {
  const std::string line = reason + "\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ExitProcess(125);
}

void read_settings() {
  settings.virtual_clock = env_wide(L"DOSHOST_CLOCK") == L"virtual";
  const std::wstring seed = env_wide(L"DOSHOST_SEED");
  if (!seed.empty()) {
    if (!parse_seed(seed, settings.seed)) {
      refuse_setting("DOSHOST_SEED: non \x8A un numero decimale da 0 a 4294967295");
    }
    settings.seeded = true;
  }
  settings.keys_file = env_wide(L"DOSHOST_KEYS");
  settings.screen_file = env_wide(L"DOSHOST_SCREEN");
  settings.speaker_file = env_wide(L"DOSHOST_SPEAKER");
  settings.sound_off = env_wide(L"DOSHOST_SOUND") == L"off";
  if (!settings.keys_file.empty()) {
    std::string error;
    if (!load_schedule(settings.keys_file, error)) refuse_setting("DOSHOST_KEYS: " + error);
  }
}

// A fault of the program itself: its report on the console, where DOS
// writes it, then the end with the fault's number.
[[noreturn]] void end_by_fault(const char* report, int code) {
  ending = true;
  pending_status = 0;
  write_text(report);
  exit_program(code);
}

LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
  switch (info->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      end_by_fault("\r\nErrore di esecuzione 200: divisione per zero.\r\n", 200);
    case EXCEPTION_STACK_OVERFLOW:
      end_by_fault("\r\nErrore di esecuzione 202: stack esaurito.\r\n", 202);
    default:
      return EXCEPTION_CONTINUE_SEARCH;
  }
}

}  // namespace

void take_faults() {
  // Room below the guard page for the report and the end of a stack that ran out.
  ULONG guarantee = 128 * 1024;
  SetThreadStackGuarantee(&guarantee);
  SetUnhandledExceptionFilter(on_fault);
}

void take_breaks() {
  break_signal = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_control, TRUE);
}

bool break_pending() {
  return break_count != 0;
}

void forget_break() {
  InterlockedExchange(&break_count, 0);
  ResetEvent(break_signal);
}

HANDLE break_event() {
  return break_signal;
}

void check_break() {
  if (ending) return;
  // A call chain that has used up the stack is a fault seen here, with room
  // left for the report and the end (stack_room keeps that room aside).
  if (stack_room() == 0) end_by_fault("\r\nErrore di esecuzione 202: stack esaurito.\r\n", 202);
  if (break_pending()) end_by_break();
}

void end_by_break() {
  // What the console shows of the break, then the normal end: the output
  // written, the console given back.
  ending = true;
  pending_status = 0;
  write_text("^C");
  new_line();
  exit_program(255);
}

std::wstring wide_of(const char* bytes, std::size_t count) {
  if (count == 0) return {};
  std::wstring out(count, L'\0');
  const int n =
      MultiByteToWideChar(CP_OEMCP, 0, bytes, static_cast<int>(count), out.data(), static_cast<int>(count));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

std::string oem_of(const wchar_t* text, bool& lossless) {
  lossless = true;
  const int length = static_cast<int>(wcslen(text));
  if (length == 0) return {};
  BOOL used_default = FALSE;
  const int n =
      WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text, length, out.data(), n, nullptr, &used_default);
  }
  lossless = used_default == FALSE;
  return out;
}

bounded_string bounded_of(const std::string& bytes) {
  bounded_string out;
  out.append(bytes.data(), bytes.size());
  return out;
}

int dos_code_of(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 31;  // a failure without a reason is DOS's general failure
    case ERROR_WRITE_PROTECT:
      return error_write_protected;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
      return error_not_ready;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return error_access_denied;
    case ERROR_ALREADY_EXISTS:
      return error_file_exists;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return error_bad_format;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return error_path_not_found;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return error_no_memory;
    case ERROR_ENVVAR_NOT_FOUND:
      return error_bad_environment;
    default:
      // Windows keeps DOS's own numbers up to 88; past them a general failure.
      return error <= 88 ? static_cast<int>(error) : 31;
  }
}

int dos_code_of_directory(DWORD error) {
  const int code = dos_code_of(error);
  return code == error_file_not_found ? error_path_not_found : code;
}

std::uint64_t now_ms() {
  if (settings.virtual_clock) return virtual_now;
  return GetTickCount64() - start_tick;
}

void advance_virtual_clock(std::uint64_t ms) {
  if (ms > virtual_now) virtual_now = ms;
}

void append_line(const std::wstring& file, const std::string& line) {
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace win

// ---- Parameters: runs of characters above 32 in the command tail.

int param_count() {
  int count = 0;
  bool inside = false;
  for (char c : win::command_tail) {
    const bool word = static_cast<unsigned char>(c) > 32;
    count += word && !inside ? 1 : 0;
    inside = word;
  }
  return count;
}

bounded_string param_str(int index) {
  bounded_string out;
  int count = 0;
  std::size_t i = 0;
  const std::string& tail = win::command_tail;
  while (i < tail.size()) {
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= 32) ++i;
    const std::size_t from = i;
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) > 32) ++i;
    if (i > from && ++count == index) {
      out.append(tail.data() + from, i - from);
      break;
    }
  }
  return out;
}

void exit_program(int code) {
  win::pending_status = 0;
  win::write_snapshot();
  win::flush_output();
  win::restore_console();
  ExitProcess(static_cast<UINT>(code & 0xFF));
}

int io_result() {
  return std::exchange(win::pending_status, 0);
}

// ---- Environment.

bounded_string get_env(const bounded_string& name) {
  bounded_string upper;
  for (std::size_t i = 0; i < name.size(); ++i) upper.append(upper_case(name[i]));
  const std::wstring wide_name = win::wide_of(upper);
  if (wide_name.empty()) return {};
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(wide_name.c_str(), buffer, 32768);
  if ((n == 0 || n >= 32768) && upper == "COMSPEC") {
    // Windows sets COMSPEC; where it is missing, the system's own cmd.exe.
    n = GetSystemDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n > MAX_PATH) return {};
    wcscpy(buffer + n, L"\\cmd.exe");
    n += 8;
  }
  if (n == 0 || n >= 32768) return {};
  buffer[n] = L'\0';
  bool lossless = true;
  return win::bounded_of(win::oem_of(buffer, lossless));
}

// ---- Programs.

namespace {

bool has_extension(const bounded_string& path, const char* extension) {
  if (path.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (upper_case(path[path.size() - 4 + i]) != extension[i]) return false;
  }
  return true;
}

// The started program's output through the virtual screen and on to ours,
// until it ends; then what is left in the pipe. A program it started in turn
// may keep the pipe open: only the started program's own end counts.
void pump_output(HANDLE process, HANDLE pipe) {
  char buffer[4096];
  for (;;) {
    DWORD waiting = 0;
    if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) == FALSE) break;
    if (waiting > 0) {
      DWORD got = 0;
      const DWORD want = waiting < sizeof buffer ? waiting : static_cast<DWORD>(sizeof buffer);
      if (ReadFile(pipe, buffer, want, &got, nullptr) == FALSE || got == 0) break;
      win::pass_child_output(buffer, got);
      continue;
    }
    if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0) {
      DWORD left = 0;
      if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &left, nullptr) == FALSE || left == 0) break;
    }
  }
}

// Starts the command line; 0 or the DOS code. The exit code lands in code.
int start_program(const std::wstring& application, std::wstring line, DWORD& code) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  const bool through_screen = !win::screen_is_console();
  if (through_screen) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (CreatePipe(&read_end, &write_end, &inherit, 0) == FALSE) return win::dos_code_of(GetLastError());
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
  }
  PROCESS_INFORMATION started{};
  win::console_to_child();
  const BOOL ok = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &started);
  const DWORD error = GetLastError();
  if (write_end != nullptr) CloseHandle(write_end);
  if (ok == FALSE) {
    if (read_end != nullptr) CloseHandle(read_end);
    win::console_from_child();
    return win::dos_code_of(error);
  }
  CloseHandle(started.hThread);
  if (through_screen) pump_output(started.hProcess, read_end);
  WaitForSingleObject(started.hProcess, INFINITE);
  code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hProcess);
  if (read_end != nullptr) CloseHandle(read_end);
  win::console_from_child();
  return 0;
}

}  // namespace

void exec_program(const bounded_string& path, const bounded_string& tail) {
  win::check_break();
  win::flush_output();
  // A cut path or tail would start another file or hand over a shortened
  // argument: refused as DOS refuses what it cannot take.
  if (path.was_cut() || path.empty()) {
    dos_error = path.empty() ? error_file_not_found : error_path_not_found;
    return;
  }
  if (tail.was_cut()) {
    dos_error = error_bad_environment;
    return;
  }
  const std::wstring wide_path = win::wide_of(path);
  const DWORD attributes = GetFileAttributesW(wide_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    dos_error = win::dos_code_of(GetLastError());
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    dos_error = error_access_denied;
    return;
  }
  // Only programs start as programs; a batch file through the interpreter,
  // as DOS runs one; any other file fails as DOS fails it.
  std::wstring application = wide_path;
  std::wstring line = L"\"" + wide_path + L"\"";
  if (has_extension(path, ".BAT") || has_extension(path, ".CMD")) {
    const bounded_string interpreter = get_env("COMSPEC");
    application = win::wide_of(interpreter);
    line = L"\"" + application + L"\" /C " + line;
  } else if (!has_extension(path, ".EXE") && !has_extension(path, ".COM")) {
    dos_error = error_access_denied;
    return;
  }
  const std::wstring wide_tail = win::wide_of(tail);
  if (!wide_tail.empty() && wide_tail[0] != L' ' && wide_tail[0] != L'\t') line += L' ';
  line += wide_tail;
  DWORD code = 0;
  dos_error = start_program(application, line, code);
  if (dos_error != 0) return;
  // A program ended by Ctrl-C ends the runner too, as shell loops do; one
  // that took it and went on leaves the runner going.
  if (code == STATUS_CONTROL_C_EXIT) win::end_by_break();
  win::forget_break();
}

// ---- Speaker, clock, random numbers.

namespace {

unsigned tone_hz = 0;
random_series series;

void log_speaker(const std::string& what) {
  if (win::settings.speaker_file.empty()) return;
  win::append_line(win::settings.speaker_file, std::to_string(win::now_ms()) + " " + what + "\n");
}

}  // namespace

void sound(unsigned hz) {
  if (hz <= 18 || hz == tone_hz) return;
  tone_hz = hz;
  log_speaker(std::to_string(hz));
}

void no_sound() {
  if (tone_hz == 0) return;
  tone_hz = 0;
  log_speaker("off");
}

void delay(unsigned milliseconds) {
  win::check_break();
  win::flush_output();
  if (win::settings.virtual_clock) {
    win::advance_virtual_clock(win::now_ms() + milliseconds);
    return;
  }
  // Beep holds a tone for a time and waits as long: a tone that sounds
  // through a delay is that Beep.
  if (tone_hz != 0 && !win::settings.sound_off && milliseconds > 0 && tone_hz <= 32767 && tone_hz >= 37 &&
      Beep(tone_hz, milliseconds) != FALSE) {
    return;
  }
  Sleep(milliseconds);
}

unsigned random(unsigned n) {
  return series.next(n);
}

void randomize() {
  if (win::settings.seeded) {
    series.seed(win::settings.seed);
    return;
  }
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  series.seed((static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) +
              GetCurrentProcessId());
}

// ---- The stack: the programs' recursion is bounded; Windows gives 1 MiB.

std::size_t stack_room() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  const auto here = reinterpret_cast<ULONG_PTR>(__builtin_frame_address(0));
  // A guard's worth is kept for the calls the caller makes next.
  return here > low + 65536 ? here - low - 65536 : 0;
}

}  // namespace dos

int main() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  dos::win::start_tick = GetTickCount64();
  bool lossless = true;
  dos::win::command_tail = dos::win::oem_of(dos::win::tail_of(GetCommandLineW()).c_str(), lossless);
  dos::win::read_settings();
  dos::win::take_breaks();
  dos::win::take_faults();
  dos::win::start_console();
  dos::program_main();
  dos::exit_program(0);
}
