// Keeps the portable players inside the C library of older systems: what the static C++ runtime
// of this machine's compiler takes from a newer glibc (2.32, 2.35, 2.36) is answered here from
// older functions. The programs are linked with --wrap for _dl_find_object and arc4random.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/random.h>

#include <cstdint>
#include <cstring>

extern "C" {

#ifndef DLFO_STRUCT_HAS_EH_DBASE
// glibc 2.35's answer record (x86-64 layout), which older headers lack.
struct dl_find_object {
  unsigned long long dlfo_flags;
  void* dlfo_map_start;
  void* dlfo_map_end;
  struct link_map* dlfo_link_map;
  void* dlfo_eh_frame;
  unsigned long long __dflo_reserved[7];
};
#endif

#if !__has_include(<sys/single_threaded.h>)
// glibc 2.32's flag, read by the C++ runtime to skip atomic reference counts. Kept false here:
// the counts are then always atomic, which is right whether or not threads run.
char __libc_single_threaded = 0;
#endif

// The exception unwinder's lookup of the object holding an address, from dl_iterate_phdr.
int __wrap__dl_find_object(void* pc, struct dl_find_object* result) {
  struct TSearch {
    std::uintptr_t pc;
    struct dl_find_object* result;
    bool found;
  } search{reinterpret_cast<std::uintptr_t>(pc), result, false};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, std::size_t, void* data) -> int {
        auto* s = static_cast<TSearch*>(data);
        std::uintptr_t lo = UINTPTR_MAX, hi = 0;
        const ElfW(Phdr)* eh = nullptr;
        bool inside = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type == PT_LOAD) {
            const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr, end = start + ph.p_memsz;
            lo = start < lo ? start : lo;
            hi = end > hi ? end : hi;
            if (s->pc >= start && s->pc < end) inside = true;
          } else if (ph.p_type == PT_GNU_EH_FRAME) {
            eh = &ph;
          }
        }
        if (!inside) return 0;
        std::memset(s->result, 0, sizeof *s->result);
        s->result->dlfo_map_start = reinterpret_cast<void*>(lo);
        s->result->dlfo_map_end = reinterpret_cast<void*>(hi);
        s->result->dlfo_eh_frame = eh ? reinterpret_cast<void*>(info->dlpi_addr + eh->p_vaddr) : nullptr;
        s->found = true;
        return 1;
      },
      &search);
  return search.found ? 0 : -1;
}

// Random seeds from the kernel (getrandom is glibc 2.25).
std::uint32_t __wrap_arc4random(void) {
  std::uint32_t v = 0;
  if (getrandom(&v, sizeof v, 0) != sizeof v)
    v = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&v));
  return v;
}

}  // extern "C"
