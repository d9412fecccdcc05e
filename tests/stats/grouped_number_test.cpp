// Thousands separators and field widths of the numbers Kelvaro prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "stats/kelvaro.h"

namespace {

struct grouped_case {
  dos::long_number value;
  int width;
  const char* printed;
};

const grouped_case grouped_cases[] = {
    {0, 5, "    0"},
    {999, 5, "  999"},
    {1000, 5, "1.000"},
    {10000, 5, "10.000"},
    {123456, 8, " 123.456"},
    {1234567, 8, "1.234.567"},
    {4321, 11, "      4.321"},
    {1234567, 11, "  1.234.567"},
    {100000000, 11, "100.000.000"},
    {-1234, 8, "  -1.234"},
    {-1234567, 8, "-1.234.567"},
    // No field: grouping only.
    {0, 0, "0"},
    {999, 0, "999"},
    {1000, 0, "1.000"},
    {-999, 0, "-999"},
    {-1000, 0, "-1.000"},
    // The sign takes a blank's place too.
    {-1000, 6, "-1.000"},
    {-100000, 8, "-100.000"},
    {999999, 8, " 999.999"},
    // Past the signed 32-bit range: the true value, grouped the same way.
    {2147483647, 11, "2.147.483.647"},
    {2147483648LL, 11, "2.147.483.648"},
    {4294967296LL, 8, "4.294.967.296"},
    {8589934592LL, 11, "8.589.934.592"},
    {-2147483649LL, 11, "-2.147.483.649"},
    {123456789012345LL, 20, " 123.456.789.012.345"},
    {std::numeric_limits<std::int64_t>::max(), 11, "9.223.372.036.854.775.807"},
    {std::numeric_limits<std::int64_t>::min(), 5, "-9.223.372.036.854.775.808"},
};

TEST(GroupedNumber, PrintsEachValueInItsField) {
  for (const grouped_case& c : grouped_cases) {
    EXPECT_EQ(std::string(kelvaro::grouped_number_text(c.value, c.width).c_str()), c.printed)
        << "value " << c.value << ", width " << c.width;
  }
}

}  // namespace
