// A bounded first-in first-out queue between two threads of the converter, with an end that
// lets the taker drain what was queued and an abort that drops it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace lumetra {

template <class T>
class TBoundedQueue {
 public:
  explicit TBoundedQueue(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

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

  // Waits for an item; false when the queue is closed and empty.
  bool Pop(T& item) {
    std::unique_lock lock(m_);
    notEmpty_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    notFull_.notify_one();
    return true;
  }
  // An item when one is queued now.
  bool TryPop(T& item) {
    std::unique_lock lock(m_);
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    notFull_.notify_one();
    return true;
  }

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
  // Open and empty again (no thread may be waiting on it).
  void Reset() {
    std::lock_guard lock(m_);
    items_.clear();
    closed_ = false;
  }
  bool Closed() const {
    std::lock_guard lock(m_);
    return closed_;
  }

 private:
  bool Put(T& item, std::unique_lock<std::mutex>& lock) {
    if (closed_) return false;
    items_.push_back(std::move(item));
    lock.unlock();
    notEmpty_.notify_one();
    return true;
  }

  const std::size_t capacity_;
  mutable std::mutex m_;
  std::condition_variable notFull_, notEmpty_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace lumetra
