// The ways the host's far_index_of_pair can search, one per instruction
// set, for the tests to hold each against the others.
#pragma once

#include <cstddef>

#include "platform/far_memory.h"

namespace dos::host {

using pair_finder = std::size_t (*)(const unsigned char*, const far_pair_test&, std::size_t);

struct pair_search_way {
  const char* name;
  pair_finder find;
};

// Those this processor can run, the one far_index_of_pair takes first;
// count gets their number.
const pair_search_way* pair_search_ways(std::size_t& count);

}  // namespace dos::host
