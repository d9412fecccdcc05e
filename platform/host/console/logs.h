// The log files of the test interface (DOSHOST_SPEAKER, DOSHOST_SCREEN):
// appended to, never waited for.
#pragma once

#include <string>

namespace dos::host {

// Opens a log file of the test interface for appending, without waiting;
// -1 when it cannot be written or is no regular file (errno 0 then).
int open_log(const std::string& path);

// As open_log; on failure -1 with a one-line message that names the setting
// and says why, in the programs' language.
int open_checked_log(const std::string& setting, const std::string& path, std::string& error);

}  // namespace dos::host
