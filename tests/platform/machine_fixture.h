// A fresh headless machine over a temp directory mapped as drive C: the
// platform tests' name for the one of tests/support.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/headless_machine.h"
#include "tests/support/temp_dir.h"

namespace platformtest {

using testsupport::start_headless;

}  // namespace platformtest
