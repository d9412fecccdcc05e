// The default COMSPEC: the suite's interpreter found relative to the running
// program, so an installed runner reaches the installed doscmd and never one
// of a build tree.
#include "platform/host/interpreter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/host/machine.h"

#ifndef DOSSUITE_LIBEXEC_FROM_BIN
#define DOSSUITE_LIBEXEC_FROM_BIN "../libexec/dossuite"
#endif

namespace dos::host {

namespace {

constexpr const char* interpreter_name = "doscmd";

bool is_program(const std::string& path) {
  std::error_code error;
  return ::access(path.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(path, error);
}

std::filesystem::path installed_directory(const std::string& program_directory) {
  return (std::filesystem::path(program_directory) / DOSSUITE_LIBEXEC_FROM_BIN).lexically_normal();
}

// The runners would otherwise show only "ERRORE #2 - " in every directory.
// The line names the program, as the start-up errors do.
void tell_once(const std::string& text) {
  static bool told = false;
  if (told) return;
  told = true;
  machine().console.flush();  // after what the program has shown so far
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

}  // namespace

std::string interpreter_path(const std::string& program_directory) {
  if (program_directory.empty()) return "";
  std::string beside = host_child(program_directory, interpreter_name);
  if (is_program(beside)) return beside;
  std::string installed = (installed_directory(program_directory) / interpreter_name).string();
  if (is_program(installed)) return installed;
  return beside;
}

bounded_string default_comspec() {
  bounded_string out;
  const std::string& directory = machine().program_directory;
  const std::string interpreter = interpreter_path(directory);
  if (interpreter.empty()) return out;
  if (!is_program(interpreter)) {
    tell_once("Nota: interprete doscmd non trovato in " + directory + " né in " +
              installed_directory(directory).string() +
              "; imposta COMSPEC per i comandi che non sono programmi.");
  }
  if (!machine().drives.to_dos_path(interpreter, out)) {
    out.clear();
    tell_once("Nota: l'interprete " + interpreter +
              " non sta su nessun disco di DOSHOST_DRIVES; imposta COMSPEC per i comandi che non sono "
              "programmi.");
  }
  return out;
}

}  // namespace dos::host
