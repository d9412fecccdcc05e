// File system kinds by the type statfs gives.
#include "platform/host/drives/file_system.h"

#include <sys/statfs.h>

namespace dos::host {

namespace {

file_system_kind kind_of(unsigned long type) {
  switch (type) {
    case 0x01021994UL:  // tmpfs
    case 0x858458F6UL:  // ramfs
      return file_system_kind::memory;
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x9123683EUL:  // Btrfs
    case 0x794C7630UL:  // overlayfs
    case 0xF2F52010UL:  // F2FS
    case 0x2FC12FC1UL:  // ZFS
    case 0xCA451A4EUL:  // bcachefs
    case 0x4D44UL:      // FAT
    case 0x2011BAB0UL:  // exFAT
    case 0x7366746EUL:  // NTFS
    case 0x9660UL:      // ISO 9660
    case 0x73717368UL:  // SquashFS
      return file_system_kind::disk;
    default:
      return file_system_kind::other;
  }
}

}  // namespace

file_system_kind file_system_of(int fd) {
  struct statfs file_system {};
  if (::fstatfs(fd, &file_system) != 0) return file_system_kind::other;
  return kind_of(static_cast<unsigned long>(file_system.f_type));
}

bool reports_every_change(const std::string& directory) {
  struct statfs info {};
  if (::statfs(directory.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:      // NFS
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x517BUL:      // SMB
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x47504653UL:  // GPFS
    case 0x5346414FUL:  // AFS
      return false;
    default:
      return true;
  }
}

}  // namespace dos::host
