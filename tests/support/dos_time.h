// DOS packed dates and times, as the tests expect them from host times.
#pragma once

#include <cstdint>
#include <ctime>

namespace testsupport {

// DOS packed date and time of a host time as the C library converts it.
inline std::uint32_t expected_packed(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return (static_cast<std::uint32_t>(local.tm_year - 80) << 25) |
         (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
         (static_cast<std::uint32_t>(local.tm_mday) << 16) |
         (static_cast<std::uint32_t>(local.tm_hour) << 11) | (static_cast<std::uint32_t>(local.tm_min) << 5) |
         static_cast<std::uint32_t>(local.tm_sec / 2);
}

}  // namespace testsupport
