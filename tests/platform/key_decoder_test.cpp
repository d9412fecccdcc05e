// Terminal key sequences into PC key codes.
#include "platform/host/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dos::host::decode_key;
using dos::host::decoded_key;
using key_kind = decoded_key::key_kind;

// Decodes all of input (no more bytes to come) into codes: extended keys as
// 0 and the scan code, Ctrl-Break as -1, a position report as -2.
std::vector<int> decode_all(const std::string& input) {
  // An extended key adds two entries, so {0, 72} is one key and not two.
  std::vector<int> codes;
  std::size_t at = 0;
  while (at < input.size()) {
    decoded_key key;
    auto* data = reinterpret_cast<const unsigned char*>(input.data() + at);
    std::size_t used = decode_key(data, input.size() - at, false, key);
    // Using nothing would leave the position where it is and the loop would never end, so it
    // counts as a failure and stops the decoding.
    if (used == 0) {
      ADD_FAILURE() << "nothing used with no more to come";
      break;
    }
    at += used;
    switch (key.kind) {
      case key_kind::plain:
        codes.push_back(key.code);
        break;
      case key_kind::extended:
        codes.push_back(0);
        codes.push_back(key.code);
        break;
      case key_kind::ctrl_break:
        codes.push_back(-1);
        break;
      case key_kind::position:
        codes.push_back(-2);
        break;
      // The bytes are used up but leave no entry, so an unknown sequence shows only by the keys
      // around it.
      case key_kind::dropped:
        break;
    }
  }
  return codes;
}

TEST(KeyDecoder, SequencesBecomePcKeys) {
  // The input is a std::string and not a C string because the Ctrl-@ case is a single zero byte,
  // which needs its length given.
  struct test_case {
    const char* name;
    std::string input;
    std::vector<int> codes;
  };
  // Several spellings of one key must give one code, and a modifier such as the ";5" of Ctrl-Up is
  // ignored. Where a sequence is cut off and nothing more comes, its bytes count as keys: ESC and
  // "[" become 27 and '['.
  const std::vector<test_case> cases = {
      {"letters", "aZ1", {'a', 'Z', '1'}},
      {"enter", "\r", {13}},
      {"backspace as DEL", "\x7F", {8}},
      {"backspace as BS", "\b", {8}},
      {"ctrl-c", "\x03", {-1}},
      {"ctrl-@ is a whole extended key", std::string("\0", 1), {0, 3}},
      {"lone esc", "\x1B", {27}},
      {"esc then a key", "\x1Bx", {27, 'x'}},
      {"two escs", "\x1B\x1B", {27, 27}},
      {"up", "\x1B[A", {0, 72}},
      {"down", "\x1B[B", {0, 80}},
      {"right", "\x1B[C", {0, 77}},
      {"left", "\x1B[D", {0, 75}},
      {"up application mode", "\x1BOA", {0, 72}},
      {"home", "\x1B[H", {0, 71}},
      {"home tilde", "\x1B[1~", {0, 71}},
      {"home rxvt", "\x1B[7~", {0, 71}},
      {"end", "\x1B[F", {0, 79}},
      {"end application mode", "\x1BOF", {0, 79}},
      {"end tilde", "\x1B[4~", {0, 79}},
      {"insert", "\x1B[2~", {0, 82}},
      {"delete", "\x1B[3~", {0, 83}},
      {"page up", "\x1B[5~", {0, 73}},
      {"page down", "\x1B[6~", {0, 81}},
      {"f1", "\x1BOP", {0, 59}},
      {"f4", "\x1BOS", {0, 62}},
      {"f1 vt220", "\x1B[11~", {0, 59}},
      {"f5", "\x1B[15~", {0, 63}},
      {"f6", "\x1B[17~", {0, 64}},
      {"f10", "\x1B[21~", {0, 68}},
      {"f11", "\x1B[23~", {0, 133}},
      {"f12", "\x1B[24~", {0, 134}},
      {"f1 linux console", "\x1B[[A", {0, 59}},
      {"f5 linux console", "\x1B[[E", {0, 63}},
      {"ctrl-up keeps the key", "\x1B[1;5A", {0, 72}},
      {"shift-f5 keeps the key", "\x1B[15;2~", {0, 63}},
      {"unknown sequence dropped", "\x1B[99~x", {'x'}},
      {"mouse-like junk dropped", "\x1B[?1;2cq", {'q'}},
      {"position report", "\x1B[12;40R", {-2}},
      {"keys around a sequence", "a\x1B[Bb", {'a', 0, 80, 'b'}},
      {"cut sequence at the end", "\x1B[", {27, '['}},
  };
  for (const test_case& c : cases) EXPECT_EQ(decode_all(c.input), c.codes) << c.name;
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  // Each of these could still grow into a longer sequence. With more input possible the decoder
  // uses 0 bytes, which tells the caller to keep them and ask again; a lone ESC becomes key 27
  // only when nothing more is to come.
  const std::vector<std::string> starts = {"\x1B", "\x1B[", "\x1B[1", "\x1B[1;5", "\x1BO", "\x1B[["};
  for (const std::string& start : starts) {
    decoded_key key;
    auto* data = reinterpret_cast<const unsigned char*>(start.data());
    // The message leaves out the ESC, which a terminal would act on instead of showing.
    EXPECT_EQ(decode_key(data, start.size(), true, key), 0u) << start.substr(1);
  }
  decoded_key key;
  const std::string report = "\x1B[7;33R";
  auto* data = reinterpret_cast<const unsigned char*>(report.data());
  // The closing R completes the report, so all 7 bytes are used at once even though more input may
  // follow. The row comes before the column.
  ASSERT_EQ(decode_key(data, report.size(), true, key), report.size());
  EXPECT_EQ(key.kind, key_kind::position);
  EXPECT_EQ(key.row, 7);
  EXPECT_EQ(key.column, 33);
}

TEST(KeyDecoder, OverlongSequenceIsDroppedNotHeld) {
  // A hundred digits stand between the start and the "~", far more than a real key sends.
  std::string junk = "\x1B[" + std::string(100, '1') + "~z";
  EXPECT_EQ(decode_all(junk).back(), 'z');
  decoded_key key;
  auto* data = reinterpret_cast<const unsigned char*>(junk.data());
  // Waiting for the end of such a sequence would hold back the keys behind it, so some bytes must
  // be used even while more may come.
  EXPECT_GT(decode_key(data, junk.size(), true, key), 0u);
}

}  // namespace
