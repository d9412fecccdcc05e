// The command line: host arguments -> DOS tail -> parameters, and the tail
// split back into a started program's arguments.
#include "platform/host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "tests/support/headless_machine.h"

namespace {

using argument_list = std::vector<std::string>;
using dos::host::build_command_tail;
using dos::host::split_tail_arguments;
using dos::host::tail_parameters;

// One row ties both directions together: the host arguments, the single tail built from them, and
// the parameters cut from that tail.
struct tail_case {
  argument_list arguments;
  std::string tail;
  argument_list parameters;  // as DOS sees them: no quoting
};

TEST(CommandLine, TailAndParametersFromHostArguments) {
  // An argument is quoted when it is empty or holds a blank, a tab or a quote, and inner quotes
  // are doubled: a"b becomes "a""b". Parameters break at blanks and tabs even inside quotes, and
  // keep the quote characters.
  const tail_case cases[] = {
      {{}, "", {}},
      {{"ABC", "*.TXT", "/U"}, "ABC *.TXT /U", {"ABC", "*.TXT", "/U"}},
      {{"two words"}, "\"two words\"", {"\"two", "words\""}},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\"", {"\"say", "\"\"hi\"\"\""}},
      {{"a\"b"}, "\"a\"\"b\"", {"\"a\"\"b\""}},
      {{""}, "\"\"", {"\"\""}},
      {{"tab\there"}, "\"tab\there\"", {"\"tab", "here\""}},
      {{"à-là", "x"}, "à-là x", {"à-là", "x"}},
  };
  for (const tail_case& c : cases) {
    EXPECT_EQ(build_command_tail(c.arguments), c.tail);
    // This starts from the expected tail, not the built one, so a wrong build does not also fail
    // this check.
    EXPECT_EQ(tail_parameters(c.tail), c.parameters) << c.tail;
  }
}

TEST(CommandLine, SplitGivesBackTheHostArguments) {
  // Empty arguments and outer blanks survive only through the quoting.
  const argument_list rounds[] = {
      {"plain", "words"},
      {"with blank", "x"},
      {"\"quoted\"", "in\"side", "\"\"", ""},
      {"a b \"c\" d", "  leading", "trailing  "},
      {"*.TXT", "/C", "-x", "=;,"},
  };
  for (const argument_list& arguments : rounds) {
    EXPECT_EQ(split_tail_arguments(build_command_tail(arguments)), arguments);
  }
}

TEST(CommandLine, SplitAsADosCProgram) {
  // The literal is split after \x01 because c would otherwise be read as another hex digit. In
  // """" the outer quotes delimit and the inner pair yields one quote.
  const std::pair<std::string, argument_list> cases[] = {
      {" /C DIR /W ", {"/C", "DIR", "/W"}},
      {"a\tb\x01"
       "c",
       {"a", "b", "c"}},
      {"\"open quote runs to the end", {"open quote runs to the end"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"\"\"", {"\""}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"", {}},
  };
  for (const auto& [tail, arguments] : cases) EXPECT_EQ(split_tail_arguments(tail), arguments) << tail;
}

TEST(CommandLine, ParamStrCountsFromOneAndIsEmptyBeyond) {
  dos::host::start_options options = testsupport::headless_options("C=/", "/");
  options.arguments = {"first", "second arg"};
  std::string error;
  ASSERT_TRUE(dos::host::start_machine(options, error)) << error;
  // Two arguments give three parameters: the tail is first "second arg", cut at its blanks.
  EXPECT_EQ(dos::param_count(), 3);
  EXPECT_EQ(dos::param_str(1), "first");
  EXPECT_EQ(dos::param_str(2), "\"second");
  EXPECT_EQ(dos::param_str(3), "arg\"");
  EXPECT_TRUE(dos::param_str(4).empty());
  EXPECT_TRUE(dos::param_str(0).empty());
}

}  // namespace
