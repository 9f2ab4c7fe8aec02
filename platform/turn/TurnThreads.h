// The threads a turn of a large picture shares its work among: parts decoded, compressed and read
// back side by side, each by a worker of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumetra {

// How many workers a large turn takes: the processor's threads, at most eight.
inline int TurnWorkers() {
  return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Runs work(i, worker) for every i of 0 .. count - 1, in no set order, on workers workers (the
// calling thread being worker 0, the others 1 .. workers - 1). The first exception a worker throws
// stops the rest from taking more and is thrown here once every worker has ended.
template <class Work>
void ParallelFor(std::size_t count, int workers, Work&& work) {
  workers = int(std::min<std::size_t>(std::size_t(std::max(workers, 1)), std::max<std::size_t>(count, 1)));
  if (workers == 1) {
    for (std::size_t i = 0; i < count; ++i) work(i, 0);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::exception_ptr error;
  const auto run = [&](int worker) {
    try {
      for (std::size_t i; !stop.load() && (i = next.fetch_add(1)) < count;) work(i, worker);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock);
      if (!error) error = std::current_exception();
      stop = true;
    }
  };
  {
    std::vector<std::jthread> others;
    try {
      for (int w = 1; w < workers; ++w) others.emplace_back(run, w);
    } catch (...) {
      stop = true;
      throw;  // the workers started end with the vector
    }
    run(0);
  }
  if (error) std::rethrow_exception(error);
}

// Runs make(i, worker) for every i of 0 .. count - 1 on workers workers (1 .. workers) and gives
// each result to take(i, result) on the calling thread, in the order of i; at most window results
// are made ahead of the one taken. The first exception thrown, by make or take, stops the rest and
// is thrown here once every worker has ended.
template <class Make, class Take>
void OrderedParallel(std::size_t count, int workers, std::size_t window, Make&& make, Take&& take) {
  using TResult = decltype(make(std::size_t(0), 0));
  if (workers <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) take(i, make(i, 1));
    return;
  }
  window = std::max<std::size_t>(window, 1);
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::optional<TResult>> made(count);
  std::size_t next = 0, taken = 0;
  bool stop = false;
  std::exception_ptr error;
  const auto fail = [&] {
    const std::lock_guard<std::mutex> hold(lock);
    if (!error) error = std::current_exception();
    stop = true;
    changed.notify_all();
  };
  const auto run = [&](int worker) {
    try {
      for (;;) {
        std::size_t i = 0;
        {
          std::unique_lock<std::mutex> hold(lock);
          changed.wait(hold, [&] { return stop || next >= count || next < taken + window; });
          if (stop || next >= count) return;
          i = next++;
        }
        TResult result = make(i, worker);
        const std::lock_guard<std::mutex> hold(lock);
        made[i] = std::move(result);
        changed.notify_all();
      }
    } catch (...) {
      fail();
    }
  };
  {
    std::vector<std::jthread> threads;
    try {
      for (int w = 1; w <= workers; ++w) threads.emplace_back(run, w);
      for (std::size_t i = 0; i < count; ++i) {
        std::optional<TResult> result;
        {
          std::unique_lock<std::mutex> hold(lock);
          changed.wait(hold, [&] { return stop || made[i].has_value(); });
          if (stop) break;
          result.swap(made[i]);
        }
        take(i, std::move(*result));
        const std::lock_guard<std::mutex> hold(lock);
        ++taken;
        changed.notify_all();
      }
    } catch (...) {
      fail();
    }
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace lumetra
