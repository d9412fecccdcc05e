// The host entry point of every program: builds the machine from this
// process, runs the program's main body, and ends as DOS does when the main
// body returns.
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/host/machine.h"

int main(int argc, char** argv) {
  dos::host::prepare_process();
  std::string error;
  if (!dos::host::start_machine(dos::host::options_from_environment(argc, argv), error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return dos::host::start_error_exit_code;
  }
  dos::program_main();
  dos::exit_program(0);
}
