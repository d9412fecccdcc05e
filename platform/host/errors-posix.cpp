// The one table from host errors to DOS codes.
#include "platform/host/errors.h"

#include <cerrno>

#include "platform/dos.h"

namespace dos::host {

// Sorts host failures into DOS codes by a fixed switch that keeps no state, so any thread may call
// it; several errno values share one code, so the errno cannot be recovered from the result.
int dos_code_from_errno(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return error_file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return error_path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
      return error_access_denied;
    case EBADF:
      return error_invalid_handle;
    case ENOMEM:
      return error_no_memory;
    case E2BIG:
      return error_bad_environment;
    case ENOEXEC:
      return error_bad_format;
    case EEXIST:
      return error_file_exists;
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EROFS:
      return error_write_protected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EIO:
      return error_not_ready;
    case ENOSPC:
    case EFBIG:
      return 29;  // write fault
    default:
      // Takes 0 as well, so a failure whose errno was left unset is still not mistaken for
      // success.
      return 31;  // general failure
  }
}

int dos_code_for_directory(int host_errno) {
  // Only ENOENT needs changing: a plain file opened as a directory gives ENOTDIR, already a path
  // error in the table.
  return host_errno == ENOENT ? error_path_not_found : dos_code_from_errno(host_errno);
}

}  // namespace dos::host
