// Far bytes on Windows are near ones, as on the host: the host's plain
// arrays and pointers, and its vector pair search (platform/host/pair_search.cpp,
// which needs no host call), serve here unchanged.
// Included by platform/far_memory.h, after far_pair_test.
#pragma once

#include "platform/host/include/backend/far_memory.h"
