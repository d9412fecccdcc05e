// The host entry point of every program: builds the machine from this
// process, runs the program's main body, and ends as DOS does when the main
// body returns.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/dos.h"
#include "platform/host/machine.h"

namespace {

// The name the program was started by, without its directory, as host tools
// name themselves in their messages.
const char* program_name(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0') return "dossuite";
  const char* slash = std::strrchr(argv[0], '/');
  return slash != nullptr && slash[1] != '\0' ? slash + 1 : argv[0];
}

}  // namespace

int main(int argc, char** argv) {
  dos::host::prepare_process();
  try {
    std::string error;
    if (!dos::host::start_machine(dos::host::options_from_environment(argc, argv), error)) {
      // "vesk: parametro 1 più lungo di 255 caratteri": which program refused to start.
      std::fprintf(stderr, "%s: %s\n", program_name(argc, argv), error.c_str());
      return dos::host::start_error_exit_code;
    }
    dos::program_main();
  } catch (const std::bad_alloc&) {
    // The seam's calls report memory that runs out as DOS error 8; only a
    // start without memory for the machine itself ends here.
    dos::host::out_of_memory();
  }
  dos::exit_program(0);
}
