// Keeps the portable players inside the C library of older systems: two functions that the
// static C++ runtime takes from a newer glibc (2.35, 2.36) are answered here from older ones. The
// programs are linked with --wrap for both names.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/random.h>

#include <cstdint>
#include <cstring>

extern "C" {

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
