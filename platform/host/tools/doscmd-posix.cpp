// doscmd: the suite's command interpreter on the host. "doscmd /C WORDS..."
// joins the words into one line, as a DOS interpreter re-reads its /C line,
// and runs that line once with the host shell in the current directory.
//
// It is started once per directory by the runners, so it is kept small: only
// the C library (no C++ runtime to load), and one exec of the shell.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* shell = "/bin/sh";

// The shell script for a command word that the shell may know only in lower
// case (a builtin such as "exit", or a program this process could not find).
// Arguments: the word, its lower case, the line, the line with the word in
// lower case. The line then runs as "sh -c LINE" runs it, in this same shell.
constexpr const char* fallback_script =
    "if ! command -v -- \"$1\" >/dev/null 2>&1 && command -v -- \"$2\" >/dev/null 2>&1; then\n"
    "  doscmd_line=$4\n"
    "else\n"
    "  doscmd_line=$3\n"
    "fi\n"
    "set --\n"
    "eval \"$doscmd_line\"\n";

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A character the shell can take as part of a command name: the word ends at
// the first other one (a redirection, a separator, a quote, a blank).
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '+' || c == '/';
}

// True for "/C" in either case.
bool is_run_switch(const char* argument) {
  return argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c') && argument[2] == '\0';
}

bool is_program(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode) && ::access(path, X_OK) == 0;
}

// What the shell finds for a command name when it is a program: a name with a
// slash as it is, else along PATH (an empty element is the working directory).
bool found_as_program(const char* name) {
  if (std::strchr(name, '/') != nullptr) return is_program(name);
  const char* list = std::getenv("PATH");
  if (list == nullptr) return false;
  char candidate[4096];
  while (true) {
    const char* end = std::strchr(list, ':');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - list) : std::strlen(list);
    const int written = length == 0 ? std::snprintf(candidate, sizeof candidate, "./%s", name)
                                    : std::snprintf(candidate, sizeof candidate, "%.*s/%s",
                                                    static_cast<int>(length), list, name);
    if (written > 0 && static_cast<std::size_t>(written) < sizeof candidate && is_program(candidate)) {
      return true;
    }
    if (end == nullptr) return false;
    list = end + 1;
  }
}

[[noreturn]] void run_shell(const char* const* arguments) {
  ::execv(shell, const_cast<char* const*>(arguments));
  std::perror("doscmd: /bin/sh");
  std::exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !is_run_switch(argv[1])) {
    std::fprintf(stderr, "uso: doscmd /C COMANDO [PARAMETRI...] (esegue la riga con %s)\n", shell);
    return 1;
  }
  std::size_t size = 1;
  for (int i = 2; i < argc; ++i) size += std::strlen(argv[i]) + 1;
  char* line = static_cast<char*>(std::malloc(size));
  char* lowered_line = static_cast<char*>(std::malloc(size));
  char* word = static_cast<char*>(std::malloc(size));
  char* lowered = static_cast<char*>(std::malloc(size));
  if (line == nullptr || lowered_line == nullptr || word == nullptr || lowered == nullptr) {
    std::fprintf(stderr, "doscmd: memoria insufficiente\n");
    return 127;
  }
  std::size_t length = 0;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) line[length++] = ' ';
    const std::size_t part = std::strlen(argv[i]);
    std::memcpy(line + length, argv[i], part);
    length += part;
  }
  line[length] = '\0';

  // The command word the shell will see, and the line with it in lower case
  // (DOS upper-cases command words; the shell's names are plain ASCII).
  std::size_t start = 0;
  while (start < length && is_blank(line[start])) ++start;
  std::size_t end = start;
  while (end < length && is_name_char(line[end])) ++end;
  std::memcpy(lowered_line, line, length + 1);
  bool changed = false;
  for (std::size_t i = start; i < end; ++i) {
    const char c = line[i];
    word[i - start] = c;
    lowered[i - start] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    lowered_line[i] = lowered[i - start];
    changed = changed || lowered[i - start] != c;
  }
  word[end - start] = '\0';
  lowered[end - start] = '\0';

  // Settled here when a program decides it, so that the line runs as
  // "sh -c LINE" and the shell can exec its last command itself.
  if (!changed || found_as_program(word)) {
    const char* const direct[] = {shell, "-c", line, nullptr};
    run_shell(direct);
  }
  if (found_as_program(lowered)) {
    const char* const direct[] = {shell, "-c", lowered_line, nullptr};
    run_shell(direct);
  }
  const char* const fallback[] = {shell,   "-c", fallback_script, shell,  word,
                                  lowered, line, lowered_line,    nullptr};
  run_shell(fallback);
}
