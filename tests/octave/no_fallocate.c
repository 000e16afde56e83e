// SPDX-License-Identifier: BSD-3-Clause
// Preloaded into a test's process: a file system without fallocate, as many network and FUSE
// file systems are.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>

int fallocate(int fd, int mode, off_t offset, off_t length) {
  (void)fd, (void)mode, (void)offset, (void)length;
  errno = EOPNOTSUPP;
  return -1;
}

int fallocate64(int fd, int mode, off_t offset, off_t length) { return fallocate(fd, mode, offset, length); }

int posix_fallocate(int fd, off_t offset, off_t length) {
  (void)fd, (void)offset, (void)length;
  return EOPNOTSUPP;
}
