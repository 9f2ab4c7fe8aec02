#include "platform/pixels/PixelStore.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/pixels/PixelMemory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Sanitizer builds keep every block on the heap, where the sanitizer watches its bounds.
#if defined(__SANITIZE_ADDRESS__)
#define LUMETRA_PIXELS_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define LUMETRA_PIXELS_HEAP_ONLY 1
#endif
#endif

namespace lumetra::pixelmemory {

namespace {

std::atomic<std::size_t> inUse{0}, peak{0};

void Counted(std::size_t Bytes) noexcept {
  const std::size_t now = inUse.fetch_add(Bytes, std::memory_order_relaxed) + Bytes;
  std::size_t high = peak.load(std::memory_order_relaxed);
  while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
}

#if defined(__linux__) && !defined(LUMETRA_PIXELS_HEAP_ONLY)
#define LUMETRA_PIXELS_MAP_FRAMES 1
// Frame buffers that a pool keeps for reuse are mapped directly: the kernel hands them out as zero
// pages (no clearing pass), and blocks of a huge page or more are aligned to one and advised as
// huge pages, so faulting in a 1080p frame takes 4 faults instead of 2025 (measured on the build
// machine, a virtual machine with costly faults: 8 MB first written in 9 to 14 ms instead of 45 to
// 65 ms). The advice is only a hint: with transparent huge pages off, the block is made of small
// pages and everything works the same. Ordinary bitmaps stay on the heap.
constexpr std::size_t kMapFrom = std::size_t(1) << 20;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t RoundUp(std::size_t v, std::size_t grain) {
  return (v + grain - 1) / grain * grain;
}

// The mapped length of a block: whole huge pages when that wastes at most an eighth, else whole pages.
std::size_t MappedLength(std::size_t Bytes) {
  const std::size_t huge = RoundUp(Bytes, kHugePage);
  if (huge - Bytes <= Bytes / 8) return huge;
  return RoundUp(Bytes, kPage);
}

void* MapBlock(std::size_t Bytes) {
  const std::size_t len = MappedLength(Bytes);
  const bool huge = len % kHugePage == 0;
  // Over-mapped by a huge page so that an aligned start can be cut out of the mapping.
  const std::size_t span = huge ? len + kHugePage : len;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  if (!huge) return p;
  const auto base = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t start = RoundUp(base, kHugePage);
  if (start > base) munmap(p, start - base);
  const std::uintptr_t end = start + len;
  if (base + span > end) munmap(reinterpret_cast<void*>(end), base + span - end);
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(start), len, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(start);
}
#endif

}  // namespace

std::size_t InUse() noexcept {
  return inUse.load(std::memory_order_relaxed);
}

std::size_t Peak() noexcept {
  return peak.load(std::memory_order_relaxed);
}

void ResetPeak() noexcept {
  peak.store(inUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void* Allocate(std::size_t Bytes, bool Zero, bool Frame, bool& Mapped) {
  Mapped = false;
#if defined(LUMETRA_PIXELS_MAP_FRAMES)
  if (Frame && Bytes >= kMapFrom) {
    void* p = MapBlock(Bytes);
    Mapped = true;
    Counted(Bytes);
    return p;
  }
#else
  (void)Frame;
#endif
  // calloc skips the clearing pass itself where the heap hands out fresh pages.
  void* p = Zero ? std::calloc(Bytes, 1) : std::malloc(Bytes);
  if (!p) throw std::bad_alloc();
  Counted(Bytes);
  return p;
}

void Free(void* Block, std::size_t Bytes, bool Mapped) noexcept {
  if (!Block) return;
  inUse.fetch_sub(Bytes, std::memory_order_relaxed);
#if defined(LUMETRA_PIXELS_MAP_FRAMES)
  if (Mapped) {
    munmap(Block, MappedLength(Bytes));
    return;
  }
#else
  (void)Bytes;
  (void)Mapped;
#endif
  std::free(Block);
}

}  // namespace lumetra::pixelmemory
