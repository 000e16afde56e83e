// SPDX-License-Identifier: BSD-3-Clause
// OpenNI's write() calls, redirected in its library's table of imported functions.
#include "recording/write_guard.hpp"

#include <dirent.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace rgbd {
namespace write_guard {
namespace {

// Once install() has pointed the library's imports of write at guarded_write, each call made
// through them looks its descriptor up in a fixed table of slots. watch() claims a slot for a
// descriptor, such as the one find_other_descriptor() returns. guarded_write notes the first
// failure in that slot, and failure_of() reads it back. forget() empties the slot, so failure_of()
// has to be asked before it. The table's fields are atomics, which is how the writing thread and
// the callers share them without a lock.
struct Slot {
  std::atomic<int> fd{-1};
  std::atomic<bool> failed{false};
  std::atomic<int> error{0};
  std::atomic<std::uint64_t> offset{0};
};
// A few recordings at a time; the writer looks its descriptor up without a lock.
constexpr int kSlots = 16;
Slot slots[kSlots];

Slot* slot_of(int fd) {
  // A free slot holds -1, so a negative descriptor would otherwise match an unused slot.
  if (fd < 0) return nullptr;
  for (Slot& slot : slots) {
    if (slot.fd.load(std::memory_order_acquire) == fd) return &slot;
  }
  return nullptr;
}

// Stands in for write() in OpenNI's library.
ssize_t guarded_write(int fd, const void* data, size_t n) {
  Slot* slot = slot_of(fd);
  // Descriptors nobody watches keep the plain behaviour of write(), short counts and errors
  // included.
  if (slot == nullptr) return ::write(fd, data, n);
  if (slot->failed.load(std::memory_order_acquire)) return static_cast<ssize_t>(n);
  // Taken before the loop, because partial writes move the position: if 100 bytes start at offset
  // 1000 and the write fails after 40, the offset kept is 1000, not 1040.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  const auto* p = static_cast<const unsigned char*>(data);
  size_t left = n;
  while (left > 0) {
    const ssize_t put = ::write(fd, p, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 sets no errno, so it is recorded as a full disk.
      slot->error.store(put == 0 ? ENOSPC : errno, std::memory_order_relaxed);
      slot->offset.store(at < 0 ? 0 : static_cast<std::uint64_t>(at), std::memory_order_relaxed);
      // Stored last, with release: whoever reads failed as true with acquire also sees the error
      // and offset stored above.
      slot->failed.store(true, std::memory_order_release);
      break;
    }
    p += put;
    left -= static_cast<size_t>(put);
  }
  return static_cast<ssize_t>(n);
}

// An address from an object's dynamic section: relocated already on most systems, an offset
// from the object's base on others.
template <typename T>
T* dynamic_address(ElfW(Addr) value, ElfW(Addr) base) {
  // With a base of 0x7f0000000000, a value of 0x3a8 lies below it and is taken as an offset; a
  // relocated address is never below the base.
  return reinterpret_cast<T*>(value < base ? value + base : value);
}

// Points every import slot of `write` in the object at the guard; the slots may be read-only
// after relocation, and are made writable for the change.
void redirect_writes(const dl_phdr_info& object, bool& done) {
  const ElfW(Dyn)* dynamic = nullptr;
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    if (object.dlpi_phdr[i].p_type == PT_DYNAMIC) {
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + object.dlpi_phdr[i].p_vaddr);
    }
  }
  if (dynamic == nullptr) return;
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  const ElfW(Rela)* tables[2] = {nullptr, nullptr};
  std::size_t sizes[2] = {0, 0};
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_SYMTAB: symbols = dynamic_address<const ElfW(Sym)>(d->d_un.d_ptr, object.dlpi_addr); break;
      case DT_STRTAB: names = dynamic_address<const char>(d->d_un.d_ptr, object.dlpi_addr); break;
      case DT_JMPREL: tables[0] = dynamic_address<const ElfW(Rela)>(d->d_un.d_ptr, object.dlpi_addr); break;
      case DT_PLTRELSZ: sizes[0] = d->d_un.d_val; break;
      case DT_RELA: tables[1] = dynamic_address<const ElfW(Rela)>(d->d_un.d_ptr, object.dlpi_addr); break;
      case DT_RELASZ: sizes[1] = d->d_un.d_val; break;
      default: break;
    }
  }
  if (symbols == nullptr || names == nullptr) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  for (int t = 0; t < 2; ++t) {
    if (tables[t] == nullptr) continue;
    for (std::size_t i = 0; i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
      const ElfW(Rela)& r = tables[t][i];
      const std::size_t symbol = ELF64_R_SYM(r.r_info);
      // Symbol 0 means the relocation names no symbol. The whole name is compared, so writev keeps
      // its own slot.
      if (symbol == 0 || std::strcmp(names + symbols[symbol].st_name, "write") != 0) continue;
      void** slot = reinterpret_cast<void**>(object.dlpi_addr + r.r_offset);
      // mprotect needs a page-aligned address: with 4096-byte pages, a slot at 0x5018 gives
      // 0x5000.
      void* first_page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(slot) & ~(page - 1));
      if (::mprotect(first_page, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE) != 0) continue;
      *slot = reinterpret_cast<void*>(&guarded_write);
      done = true;
    }
  }
}

int visit(dl_phdr_info* object, size_t, void* data) {
  const char* name = object->dlpi_name;
  const char* base = name != nullptr ? std::strrchr(name, '/') : nullptr;
  base = base != nullptr ? base + 1 : name;
  // Only the first 12 characters count, so a name with a version suffix matches too.
  if (base != nullptr && std::strncmp(base, "libOpenNI.so", 12) == 0) {
    redirect_writes(*object, *static_cast<bool*>(data));
  }
  // A nonzero result would end the walk over the loaded objects.
  return 0;
}

}  // namespace

bool install() {
  static std::once_flag once;
  static bool installed = false;
  // Sees only the objects loaded at the first call, and that result is kept, so the library must
  // be loaded before then.
  std::call_once(once, [] { dl_iterate_phdr(visit, &installed); });
  return installed;
}

int find_other_descriptor(int own) {
  struct stat mine;
  if (::fstat(own, &mine) != 0) return -1;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", the caller's own descriptor and the one opendir() itself opened.
    if (end == entry->d_name || *end != '\0' || fd == own || fd == ::dirfd(folder)) continue;
    struct stat other;
    // Device and inode together identify a file, whatever path it was opened by.
    if (::fstat(static_cast<int>(fd), &other) == 0 && other.st_dev == mine.st_dev && other.st_ino == mine.st_ino) {
      found = static_cast<int>(fd);
    }
  }
  ::closedir(folder);
  return found;
}

bool watch(int fd) {
  for (Slot& slot : slots) {
    // Reset for each slot, because a failed exchange overwrites it with the descriptor found
    // there.
    int expected = -1;
    if (slot.fd.compare_exchange_strong(expected, fd, std::memory_order_acq_rel)) return true;
  }
  return false;
}

void forget(int fd) {
  if (Slot* slot = slot_of(fd)) {
    // Cleared before the slot is freed, so the next watch() to claim it does not inherit the old
    // failure.
    slot->failed.store(false, std::memory_order_relaxed);
    slot->fd.store(-1, std::memory_order_release);
  }
}

Failure failure_of(int fd) {
  Failure failure;
  if (const Slot* slot = slot_of(fd)) {
    failure.failed = slot->failed.load(std::memory_order_acquire);
    failure.error = slot->error.load(std::memory_order_relaxed);
    failure.offset = slot->offset.load(std::memory_order_relaxed);
  }
  return failure;
}

}  // namespace write_guard
}  // namespace rgbd
