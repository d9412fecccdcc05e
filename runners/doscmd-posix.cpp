// doscmd: the suite's command interpreter on the host. "doscmd /C WORDS..."
// joins the words into one line, as a DOS interpreter re-reads its /C line,
// and runs that line once with the host shell in the current directory.
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* shell = "/bin/sh";

// The shell script that runs the line. DOS upper-cases command words, so a
// first word the shell does not know is replaced by its lower case when that
// one is known. Arguments: the line, its first word, the first word in lower
// case, the line with that word in lower case. The line then runs in a shell
// of its own, exactly as "sh -c LINE" runs it.
constexpr const char* runner_script =
    "doscmd_line=$1\n"
    "if ! command -v -- \"$2\" >/dev/null 2>&1 && command -v -- \"$3\" >/dev/null 2>&1; then\n"
    "  doscmd_line=$4\n"
    "fi\n"
    "exec /bin/sh -c \"$doscmd_line\"\n";

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Only A-Z change: the shell's names are plain ASCII.
std::string lower_case(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// True for "/C" in either case.
bool is_run_switch(const char* argument) {
  return argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c') && argument[2] == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !is_run_switch(argv[1])) {
    std::fprintf(stderr, "uso: doscmd /C COMANDO [PARAMETRI...] (esegue la riga con %s)\n", shell);
    return 1;
  }
  std::string line;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) line += ' ';
    line += argv[i];
  }
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end])) ++end;
  const std::string first = line.substr(start, end - start);
  const std::string lowered = lower_case(first);
  const std::string lowered_line = line.substr(0, start) + lowered + line.substr(end);

  const char* shell_argv[] = {shell,        "-c",          runner_script,   "doscmd",
                              line.c_str(), first.c_str(), lowered.c_str(), lowered_line.c_str(),
                              nullptr};
  ::execv(shell, const_cast<char* const*>(shell_argv));
  std::perror("doscmd: /bin/sh");
  return 127;
}
