// Host errors as the DOS codes DOS itself would give.
#pragma once

namespace dos::host {

// errno value -> DOS error code, never 0. ENOENT gives 2: callers that know a
// directory on the way is missing give 3 themselves.
int dos_code_from_errno(int host_errno);

}  // namespace dos::host
