// The DOS command line on the host: built from the host arguments, read back
// as DOS parameters, and split again into arguments for a started program.
#pragma once

#include <string>
#include <vector>

namespace dos::host {

// The host arguments joined with single blanks; an argument holding a code of
// 32 or less or a double quote is wrapped in double quotes, its quotes doubled.
std::string build_command_tail(const std::vector<std::string>& arguments);

// The parameters DOS sees in a tail: runs of characters above 32, no quoting.
std::vector<std::string> tail_parameters(const std::string& tail);

// A tail split as a DOS C program splits its command line: codes of 32 and
// below separate, double quotes group and are removed, "" inside them is one ".
std::vector<std::string> split_tail_arguments(const std::string& tail);

}  // namespace dos::host
