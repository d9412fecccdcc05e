// The host entry point of every program: builds the machine from this
// process, runs the program's main body, and ends as DOS does when the main
// body returns.
#include <cstdio>
#include <new>
#include <string>

#include "platform/dos.h"
#include "platform/host/machine.h"

int main(int argc, char** argv) {
  dos::host::prepare_process();
  try {
    std::string error;
    if (!dos::host::start_machine(dos::host::options_from_environment(argc, argv), error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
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
