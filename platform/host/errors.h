// Host errors as the DOS codes DOS itself would give.
#pragma once

namespace dos::host {

// errno value -> DOS error code, never 0. ENOENT gives 2 (file not found).
int dos_code_from_errno(int host_errno);
// The same for a call on a directory, whose missing is 3 (path not found).
int dos_code_for_directory(int host_errno);

}  // namespace dos::host
