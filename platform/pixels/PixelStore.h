// Pixel memory of the bitmaps: one block, kept across resizes that fit it. Ordinary blocks come from the
// heap; frame buffers kept for reuse come straight from the system, in huge pages where it can.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace lumetra {

namespace pixelmemory {
// A block of Bytes (> 0): all zeros with Zero, else unspecified. Frame asks for the memory of a
// long-lived frame buffer (see PixelStore.cpp). Answers whether the block was mapped. Throws
// std::bad_alloc.
void* Allocate(std::size_t Bytes, bool Zero, bool Frame, bool& Mapped);
// Frees a block of Allocate with the same Bytes and Mapped.
void Free(void* Block, std::size_t Bytes, bool Mapped) noexcept;
}  // namespace pixelmemory

// Contiguous storage of Count trivially copyable samples.
template <class T>
class TPixelStore {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  TPixelStore() = default;
  ~TPixelStore() { Release(); }
  TPixelStore(const TPixelStore& Other) { CopyFrom(Other); }
  TPixelStore& operator=(const TPixelStore& Other) {
    if (this != &Other) CopyFrom(Other);
    return *this;
  }
  TPixelStore(TPixelStore&& Other) noexcept
      : data_(std::exchange(Other.data_, nullptr)),
        size_(std::exchange(Other.size_, 0)),
        capacity_(std::exchange(Other.capacity_, 0)),
        mapped_(std::exchange(Other.mapped_, false)) {}
  TPixelStore& operator=(TPixelStore&& Other) noexcept {
    if (this != &Other) {
      Release();
      data_ = std::exchange(Other.data_, nullptr);
      size_ = std::exchange(Other.size_, 0);
      capacity_ = std::exchange(Other.capacity_, 0);
      mapped_ = std::exchange(Other.mapped_, false);
    }
    return *this;
  }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Resizes to Count samples: all 0 with Zero, else unspecified (for a caller that writes them all).
  // The block is kept when Count fits it and fills at least half of it, so a buffer reused at the
  // same size is neither freed nor faulted in again. A new block is frame memory with Frame.
  void Resize(std::size_t Count, bool Zero, bool Frame = false) {
    if (Count == 0) {
      Release();
      return;
    }
    if (Count > capacity_ || Count < capacity_ / 2) {
      Release();
      data_ = static_cast<T*>(pixelmemory::Allocate(Count * sizeof(T), Zero, Frame, mapped_));
      capacity_ = Count;
    } else if (Zero) {
      std::memset(static_cast<void*>(data_), 0, Count * sizeof(T));
    }
    size_ = Count;
  }

  void Release() noexcept {
    if (data_) pixelmemory::Free(data_, capacity_ * sizeof(T), mapped_);
    data_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
  }

 private:
  void CopyFrom(const TPixelStore& Other) {
    Resize(Other.size_, false);
    if (size_) std::memcpy(static_cast<void*>(data_), Other.data_, size_ * sizeof(T));
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
};

}  // namespace lumetra
