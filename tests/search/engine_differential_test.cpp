// The engine against the byte-by-byte rule: random files and patterns over
// small alphabets and over ordinary kinds of text, occurrences and failed
// partial matches placed across the 33000-byte read blocks, extraction
// files longer than the 22000-byte write buffer.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/search/engine_harness.h"
#include "tests/search/reference_rule.h"

namespace vesktest {
namespace {

constexpr std::size_t block = 33000;

struct generator {
  std::mt19937 rng;
  std::string alphabet;

  std::size_t below(std::size_t n) { return n == 0 ? 0 : rng() % n; }
  char letter() { return alphabet[below(alphabet.size())]; }

  std::string pattern() {
    static const std::size_t lengths[] = {1, 2, 2, 3, 3, 4, 5, 7, 16, 64, 254, 255};
    std::size_t length = below(4) == 0 ? 1 + below(255) : lengths[below(std::size(lengths))];
    std::string p;
    for (std::size_t i = 0; i < length; ++i) p += letter();
    return p;
  }

  static std::string flip_case(std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 32);
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c + 32);
      }
    }
    return s;
  }

  // Pieces of the pattern, near misses and filler, up to about target bytes.
  std::string file(const std::string& p, std::size_t target, std::size_t filler) {
    const bool big = target > 2000;
    std::string s;
    while (s.size() < target) {
      switch (below(10)) {
        case 0:
        case 1:
          for (std::size_t n = 1 + below(8); n > 0; --n) s += letter();
          break;
        case 2:
        case 3: {  // a partial match, often broken by a wrong byte
          s += p.substr(0, 1 + below(p.size()));
          if (below(2) == 0) s += letter();
          break;
        }
        case 4:
          s += p;
          break;
        case 5:
          s += flip_case(p);
          break;
        case 6:
          s += p.substr(0, p.size() - 1) + p;
          break;  // overlapping starts
        default:
          s += std::string(1 + below(big ? filler : 12), below(3) == 0 ? '\0' : '.');
          break;
      }
    }
    return s;
  }

  // Puts a copy of the pattern (or of a part of it) across a block boundary.
  void straddle(std::string& s, const std::string& p, std::size_t boundary) {
    if (s.size() < boundary + p.size() + 1 || p.size() < 2) return;
    const std::size_t before = 1 + below(p.size() - 1);
    const std::size_t take = below(3) == 0 ? 1 + below(p.size()) : p.size();
    s.replace(boundary - before, take, p.substr(0, take));
  }
};

struct differential_case {
  std::string alphabet;
  bool ignore_case;
  std::size_t small_files;
  std::size_t large_files;
  std::size_t filler = 4000;  // longest run of filler in a large file
};

void PrintTo(const differential_case& c, std::ostream* os) {
  *os << (c.ignore_case ? "ignoring case, " : "") << c.alphabet.size() << "-byte alphabet";
}

class EngineDifferential : public ::testing::TestWithParam<differential_case> {};

TEST_P(EngineDifferential, ExtractionFilesEqualTheByteByByteRule) {
  const differential_case& param = GetParam();
  engine_harness engine;
  ASSERT_TRUE(engine.start());
  generator gen{
      std::mt19937(static_cast<unsigned>(std::hash<std::string>{}(param.alphabet)) + param.ignore_case),
      param.alphabet};

  const std::size_t cases = param.small_files + param.large_files;
  for (std::size_t n = 0; n < cases; ++n) {
    const std::string pattern = gen.pattern();
    const bool large = n >= param.small_files;
    std::size_t target = large ? block * (1 + gen.below(3)) + gen.below(4000) : gen.below(400);
    std::string data = gen.file(pattern, target, param.filler);
    if (large) {
      gen.straddle(data, pattern, block);
      gen.straddle(data, pattern, 2 * block);
    }
    engine.write("DATA.BIN", data);
    const std::string before = engine.shown();
    engine.run(pattern, "DATA.BIN", param.ignore_case);

    const std::vector<std::string> expected = reference_extractions(data, pattern, param.ignore_case);
    const auto made = engine.extractions();
    const std::string trace = "case " + std::to_string(n) + ", pattern length " +
                              std::to_string(pattern.size()) + ", file size " + std::to_string(data.size());
    const std::size_t kept = std::min<std::size_t>(expected.size(), 999);
    ASSERT_EQ(made.size(), kept) << trace;
    for (std::size_t i = 0; i < kept; ++i) {
      ASSERT_EQ(made[i].first, extraction_name(static_cast<int>(i) + 1)) << trace;
      ASSERT_EQ(made[i].second, expected[i]) << trace << ", file " << i + 1;
    }
    const std::string line = engine.shown().substr(before.size());
    EXPECT_EQ(line.find(" - Stringa NON Trovata.") != std::string::npos, expected.empty()) << trace;
    EXPECT_EQ(line.find("Nessun Nome di Estirpazione Libero!") != std::string::npos, expected.size() > 999)
        << trace;
    engine.remove_extractions();
  }
}

INSTANTIATE_TEST_SUITE_P(SmallAlphabets, EngineDifferential,
                         ::testing::Values(differential_case{"AB", false, 300, 12},
                                           differential_case{"ABC", false, 200, 12},
                                           differential_case{"aAbB", true, 300, 12},
                                           differential_case{"aAbB", false, 150, 6},
                                           differential_case{std::string("Aa\xE0\0@`", 6), true, 200, 8},
                                           // Pattern characters rare between bursts of near misses.
                                           differential_case{"ABC", false, 0, 40, 300},
                                           differential_case{"aAbB", true, 0, 40, 300}),
                         [](const ::testing::TestParamInfo<differential_case>& param_info) {
                           return "set" + std::to_string(param_info.index);
                         });

// Texts made to mislead a scan that skips: long runs of one letter where
// the rule's state depends on how far back the run began, periodic
// patterns, no byte that tells the state by itself, and near misses put
// at every phase of the block boundary.
struct hostile_case {
  const char* name;
  std::string pattern;
  bool ignore_case;
  std::string (*text)(std::mt19937& rng);
};

std::string repeat(const std::string& unit, std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += unit;
  return s;
}

// Lines of 1023 A; a few lines end in B instead, at runs of either parity.
std::string a_lines(std::mt19937& rng) {
  std::string s;
  while (s.size() < 3 * block) {
    std::string line(1023 - rng() % 3, 'A');
    s += line + (rng() % 4 == 0 ? "B\n" : "\n");
  }
  return s;
}

// Long runs of A, each closed by one B and now and then followed by a few
// short ones: no byte tells the rule's state by itself.
std::string a_runs(std::mt19937& rng) {
  std::string s;
  while (s.size() < 2 * block + 5000) {
    s += std::string(150 + rng() % 300, 'A') + "B";
    for (std::size_t n = rng() % 3; n > 0; --n) s += std::string(rng() % 6, 'A') + "B";
  }
  return s;
}

// Runs of A around 254 long, closed by B.
std::string long_a_runs(std::mt19937& rng) {
  std::string s;
  while (s.size() < 2 * block + 5000) s += std::string(248 + rng() % 12, 'A') + "B";
  return s;
}

// AB repeated, closed by AC or broken by an extra A.
std::string ab_periods(std::mt19937& rng) {
  std::string s;
  while (s.size() < 2 * block + 5000) {
    s += repeat("AB", 20 + rng() % 130);
    s += rng() % 2 == 0 ? "AC" : "A";
  }
  return s;
}

// Both cases of a and b mixed, in long stretches of a.
std::string mixed_case_runs(std::mt19937& rng) {
  static const char letters[] = "aAbB";
  std::string s;
  while (s.size() < 2 * block + 5000) {
    for (std::size_t n = 100 + rng() % 300; n > 0; --n) s += letters[rng() % 2];
    s += letters[rng() % 4];
  }
  return s;
}

// @ and ` differ by the case bit but are no letters: they never fold.
std::string at_and_grave(std::mt19937& rng) {
  static const char* const pieces[] = {"@a`", "@A`", "`@a", "``a", "``A", "`a@", "@`"};
  std::string s;
  while (s.size() < 2 * block + 5000) {
    for (std::size_t n = 100 + rng() % 200; n > 0; --n) s += "aA"[rng() % 2];
    s += pieces[rng() % std::size(pieces)];
  }
  return s;
}

class EngineHostile : public ::testing::TestWithParam<hostile_case> {};

TEST_P(EngineHostile, ExtractionFilesEqualTheByteByByteRuleAtEveryBoundaryPhase) {
  const hostile_case& param = GetParam();
  engine_harness engine;
  ASSERT_TRUE(engine.start());
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(param.pattern)));
  const std::string base = param.text(rng);
  const std::size_t phases = param.pattern.size() + 2;
  for (std::size_t shift = 0; shift < phases && shift < 12; ++shift) {
    std::string data = std::string(shift, 'A') + base;
    // A near miss and a whole pattern ending at the boundary, moved one
    // byte further with each phase.
    const std::size_t at = block - param.pattern.size() + shift;
    if (data.size() > at + 2 * param.pattern.size()) {
      data.replace(at, param.pattern.size() - 1, param.pattern.substr(1));
      data.replace(block + shift, param.pattern.size(), param.pattern);
    }
    engine.write("DATA.BIN", data);
    engine.run(param.pattern, "DATA.BIN", param.ignore_case);
    const std::vector<std::string> expected = reference_extractions(data, param.pattern, param.ignore_case);
    const auto made = engine.extractions();
    const std::string trace = std::string(param.name) + ", shift " + std::to_string(shift);
    // Few enough that the names last to the end of the file.
    ASSERT_LT(expected.size(), 999U) << trace;
    ASSERT_EQ(made.size(), expected.size()) << trace;
    for (std::size_t i = 0; i < made.size(); ++i) {
      ASSERT_EQ(made[i].second, expected[i]) << trace << ", file " << i + 1;
    }
    engine.remove_extractions();
  }
}

void PrintTo(const hostile_case& c, std::ostream* os) {
  *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    HostileTexts, EngineHostile,
    ::testing::Values(hostile_case{"AAB over A lines", "AAB", false, a_lines},
                      hostile_case{"A9B over A lines", "AAAAAAAAAB", false, a_lines},
                      hostile_case{"AAB over runs", "AAB", false, a_runs},
                      hostile_case{"AAAAB over runs", "AAAAB", false, a_runs},
                      hostile_case{"A253B over long runs", std::string(253, 'A') + "B", false, long_a_runs},
                      hostile_case{"A254B over long runs", std::string(254, 'A') + "B", false, long_a_runs},
                      hostile_case{"ABABAC over periods", "ABABAC", false, ab_periods},
                      hostile_case{"ABABABAC over periods", "ABABABAC", false, ab_periods},
                      hostile_case{"BABAC over periods", "BABAC", false, ab_periods},
                      hostile_case{"aAb ignoring case", "aAb", true, mixed_case_runs},
                      hostile_case{"aaaaB ignoring case", "aaaaB", true, mixed_case_runs},
                      hostile_case{"AAB exact over mixed case", "AAB", false, mixed_case_runs},
                      hostile_case{"@a` ignoring case", "@a`", true, at_and_grave},
                      hostile_case{"``a ignoring case", "``a", true, at_and_grave}),
    [](const ::testing::TestParamInfo<hostile_case>& param_info) {
      return "case" + std::to_string(param_info.index);
    });

// Ordinary kinds of text, where no byte of a pattern need be rare: random
// words in lower and in upper case, Italian prose, hex and base64, each
// with and without ignore-case. Patterns are taken from the text (whole,
// with one byte changed, in the other case) or stand nowhere in it, and
// copies are put across both block boundaries.
struct shape_case {
  const char* name;
  std::string (*text)(std::mt19937& rng, std::size_t bytes);
  bool ignore_case;
  const char* absent;  // a pattern the text never holds
};

std::string random_words(std::mt19937& rng, std::size_t bytes, char first) {
  std::string s;
  while (s.size() < bytes) {
    for (std::size_t n = 1 + rng() % 10; n > 0; --n) s += static_cast<char>(first + rng() % 26);
    s += rng() % 10 == 0 ? '\n' : ' ';
  }
  return s;
}

std::string lower_words(std::mt19937& rng, std::size_t bytes) {
  return random_words(rng, bytes, 'a');
}

std::string upper_words(std::mt19937& rng, std::size_t bytes) {
  return random_words(rng, bytes, 'A');
}

std::string italian(std::mt19937& rng, std::size_t bytes) {
  static const char* const words[] = {
      "il",    "la",    "di",      "che",     "e",       "un",     "per",  "non",   "sono",      "tutto",
      "anche", "stato", "fattura", "cliente", "lettera", "sempre", "dopo", "prima", "perch\xE9", "citt\xE0"};
  std::string s;
  while (s.size() < bytes) {
    std::string line = words[rng() % std::size(words)];
    line[0] = static_cast<char>(line[0] - 32);
    for (std::size_t n = 3 + rng() % 12; n > 0; --n)
      line += std::string(" ") + words[rng() % std::size(words)];
    s += line + ".\r\n";
  }
  return s;
}

// Lines of per_line random digits of an alphabet, up to bytes or a little more.
std::string digit_lines(std::mt19937& rng, std::size_t bytes, std::string_view digits, int per_line) {
  std::string s;
  while (s.size() < bytes) {
    for (int n = 0; n < per_line; ++n) s += digits[rng() % digits.size()];
    s += '\n';
  }
  return s;
}

std::string hex(std::mt19937& rng, std::size_t bytes) {
  return digit_lines(rng, bytes, "0123456789abcdef", 64);
}

std::string base64(std::mt19937& rng, std::size_t bytes) {
  return digit_lines(rng, bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 76);
}

class EngineShapes : public ::testing::TestWithParam<shape_case> {};

TEST_P(EngineShapes, ExtractionFilesEqualTheByteByByteRule) {
  const shape_case& param = GetParam();
  engine_harness engine;
  ASSERT_TRUE(engine.start());
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(param.name)) + param.ignore_case);
  static const std::size_t lengths[] = {3, 4, 5, 8, 11, 12, 16, 40, 255};
  for (int n = 0; n < 24; ++n) {
    std::string data = param.text(rng, 2 * block + 1000 + rng() % 4000);
    std::string pattern = param.absent;
    std::vector<std::string> expected;
    // Patterns from the text, until one that makes fewer extraction files
    // than there are names; now and then the one the text never holds.
    for (int tries = 0; n % 6 != 0; ++tries) {
      const std::size_t length = lengths[rng() % std::size(lengths)];
      pattern = data.substr(rng() % (data.size() - length), length);
      if (rng() % 3 == 0) pattern[rng() % length] = data[rng() % data.size()];  // a near miss
      if (rng() % 4 == 0) pattern = generator::flip_case(pattern);
      for (const std::size_t boundary : {block, 2 * block}) {
        const std::size_t before = 1 + rng() % (pattern.size() - 1);
        data.replace(boundary - before, pattern.size(), pattern);
      }
      expected = reference_extractions(data, pattern, param.ignore_case);
      if (expected.size() < 900 || tries > 20) break;
    }
    if (n % 6 == 0) expected = reference_extractions(data, pattern, param.ignore_case);
    ASSERT_LT(expected.size(), 999U);
    engine.write("DATA.BIN", data);
    engine.run(pattern, "DATA.BIN", param.ignore_case);
    const auto made = engine.extractions();
    const std::string trace = "file " + std::to_string(n) + ", pattern '" + pattern + "'";
    ASSERT_EQ(made.size(), expected.size()) << trace;
    for (std::size_t i = 0; i < made.size(); ++i) {
      ASSERT_EQ(made[i].second, expected[i]) << trace << ", extraction " << i + 1;
    }
    engine.remove_extractions();
  }
}

void PrintTo(const shape_case& c, std::ostream* os) {
  *os << c.name << (c.ignore_case ? " ignoring case" : "");
}

INSTANTIATE_TEST_SUITE_P(OrdinaryTexts, EngineShapes,
                         ::testing::Values(shape_case{"lower-case words", lower_words, false, "qzxjvkwq"},
                                           shape_case{"lower-case words", lower_words, true, "qzxjvkwq"},
                                           shape_case{"upper-case words", upper_words, false, "QQZZ NOTHERE"},
                                           shape_case{"upper-case words", upper_words, true, "QQZZ NOTHERE"},
                                           shape_case{"Italian prose", italian, false, "tutto sommato"},
                                           shape_case{"Italian prose", italian, true, "tutto sommato"},
                                           shape_case{"hex", hex, false, "c0ffee15dead"},
                                           shape_case{"hex", hex, true, "C0FFEE15DEAD"},
                                           shape_case{"base64", base64, false, "VmVza1NjYW4="},
                                           shape_case{"base64", base64, true, "VmVza1NjYW4="}),
                         [](const ::testing::TestParamInfo<shape_case>& param_info) {
                           return "shape" + std::to_string(param_info.index);
                         });

}  // namespace
}  // namespace vesktest
