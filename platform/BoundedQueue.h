// A bounded first-in first-out hand-off between threads: producers wait for room, takers for
// an item. Closing lets the takers drain what was queued; aborting drops it. Plain C++ (no
// library of ours or anyone's): the players use it too.
//
// The ways our threads use it:
// - a pipeline stage (the converter): Push and Pop, Close at the end, Abort on a failure;
// - a reader that fetches ahead (the slide server client, the players' slide store): WaitForRoom
//   before making the next item, so that it never holds one more than the capacity, then Add;
// - "the newest request replaces what is queued" (thumbnail workers): Replace, unbounded.
// Wake-ups go to one waiter per item and per free place: all takers wait alike (Pop, PopFor,
// WaitForItems are not mixed between threads), and so do all producers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>

namespace lumetra {

// What a take without waiting, or with a time limit, found.
enum class TQueueTake {
  Item,      // an item was taken
  Empty,     // nothing queued now (TryPop: the queue is open)
  Closed,    // closed and nothing left
  TimedOut,  // PopFor: nothing came in time
};

template <class T>
class TBoundedQueue {
 public:
  static constexpr std::size_t kUnbounded = SIZE_MAX;

  explicit TBoundedQueue(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  // --- producers

  // Waits for room and queues item; false (item left with the caller) once the queue is closed.
  bool Push(T& item) {
    std::unique_lock lock(m_);
    notFull_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    return Put(item, lock);
  }
  // The same, giving up after timeout: false then too, with item left with the caller.
  template <class Rep, class Period>
  bool PushFor(T& item, std::chrono::duration<Rep, Period> timeout, bool& timedOut) {
    std::unique_lock lock(m_);
    timedOut = !notFull_.wait_for(lock, timeout, [&] { return closed_ || items_.size() < capacity_; });
    if (timedOut) return false;
    return Put(item, lock);
  }
  // Waits until there is room, the queue is closed or it is Reset; false when it is closed. A
  // producer that makes its items slowly waits here first and then Adds what it made.
  bool WaitForRoom() {
    std::unique_lock lock(m_);
    const std::uint64_t run = run_;
    notFull_.wait(lock, [&] { return closed_ || items_.size() < capacity_ || run_ != run; });
    return !closed_;
  }
  // Queues item at once, past the capacity too (after WaitForRoom the room may have shrunk with
  // SetCapacity); false (item left with the caller) when the queue is closed.
  bool Add(T& item) {
    std::unique_lock lock(m_);
    return Put(item, lock);
  }
  // Drops what is queued and queues the items of [first, last) in their order, past the
  // capacity too; false when the queue is closed.
  template <class It>
  bool Replace(It first, It last) {
    std::deque<T> dropped;
    {
      std::lock_guard lock(m_);
      if (closed_) return false;
      dropped.swap(items_);
      items_.assign(first, last);
    }
    notEmpty_.notify_all();
    notFull_.notify_all();
    return true;
  }
  // The newest request replaces whatever is queued.
  bool Replace(T item) { return Replace(std::make_move_iterator(&item), std::make_move_iterator(&item + 1)); }

  // --- takers

  // Waits for an item; false when the queue is closed and empty.
  bool Pop(T& item) {
    std::unique_lock lock(m_);
    notEmpty_.wait(lock, [&] { return !items_.empty() || closed_; });
    return Take(item, lock);
  }
  // An item when one is queued now.
  bool TryPop(T& item) { return TryTake(item) == TQueueTake::Item; }
  // An item when one is queued now; Empty or Closed (nothing will come) when there is none.
  TQueueTake TryTake(T& item) {
    std::unique_lock lock(m_);
    if (items_.empty()) return closed_ ? TQueueTake::Closed : TQueueTake::Empty;
    Take(item, lock);
    return TQueueTake::Item;
  }
  // Waits up to timeout for an item: Item, Closed (closed and empty) or TimedOut.
  template <class Rep, class Period>
  TQueueTake PopFor(T& item, std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(m_);
    if (!notEmpty_.wait_for(lock, timeout, [&] { return !items_.empty() || closed_; }))
      return TQueueTake::TimedOut;
    return Take(item, lock) ? TQueueTake::Item : TQueueTake::Closed;
  }
  // Waits up to timeout until want items are queued, the queue is full or it is closed, and
  // answers how many are queued; done tells whether that came true.
  template <class Rep, class Period>
  std::size_t WaitForItems(std::size_t want, std::chrono::duration<Rep, Period> timeout, bool& done) {
    std::unique_lock lock(m_);
    done = notEmpty_.wait_for(lock, timeout,
                              [&] { return items_.size() >= want || items_.size() >= capacity_ || closed_; });
    return items_.size();
  }
  // Pop would not wait: an item is queued or the queue is closed.
  bool Ready() const {
    std::lock_guard lock(m_);
    return !items_.empty() || closed_;
  }

  // --- both ends

  // No more items: pushers fail at once, the taker gets what is queued and then false.
  void Close() {
    {
      std::lock_guard lock(m_);
      closed_ = true;
    }
    notFull_.notify_all();
    notEmpty_.notify_all();
  }
  // Closes and drops what is queued.
  void Abort() {
    std::deque<T> dropped;
    {
      std::lock_guard lock(m_);
      closed_ = true;
      dropped.swap(items_);
    }
    notFull_.notify_all();
    notEmpty_.notify_all();
  }
  // Drops what is queued; open or closed as it was.
  void Clear() {
    std::deque<T> dropped;
    {
      std::lock_guard lock(m_);
      dropped.swap(items_);
    }
    notFull_.notify_all();
  }
  // Open and empty again, for a new run; a producer in WaitForRoom wakes to look again.
  void Reset() {
    std::deque<T> dropped;
    {
      std::lock_guard lock(m_);
      dropped.swap(items_);
      closed_ = false;
      ++run_;
    }
    notFull_.notify_all();
    notEmpty_.notify_all();
  }
  // At least 1; waiting producers and WaitForItems look again.
  void SetCapacity(std::size_t capacity) {
    {
      std::lock_guard lock(m_);
      capacity_ = capacity < 1 ? 1 : capacity;
    }
    notFull_.notify_all();
    notEmpty_.notify_all();
  }
  bool Closed() const {
    std::lock_guard lock(m_);
    return closed_;
  }
  // Open with room for one more.
  bool HasRoom() const {
    std::lock_guard lock(m_);
    return !closed_ && items_.size() < capacity_;
  }
  std::size_t Size() const {
    std::lock_guard lock(m_);
    return items_.size();
  }

 private:
  bool Put(T& item, std::unique_lock<std::mutex>& lock) {
    if (closed_) return false;
    items_.push_back(std::move(item));
    lock.unlock();
    notEmpty_.notify_one();
    return true;
  }
  bool Take(T& item, std::unique_lock<std::mutex>& lock) {
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    notFull_.notify_one();
    return true;
  }

  std::size_t capacity_;
  mutable std::mutex m_;
  std::condition_variable notFull_, notEmpty_;
  std::deque<T> items_;
  bool closed_ = false;
  std::uint64_t run_ = 0;  // raised by Reset
};

}  // namespace lumetra
