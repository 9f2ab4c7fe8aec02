// The threads a turn of a large picture shares its work among: parts decoded, compressed and read
// back side by side, each by a worker of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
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

// Jobs done on a few threads of their own, each followed, on the thread that gives them and in the
// order given, by what is done with its result: the frames of a GIF or the strips of a TIFF page made at
// once, their results written and their faults told in the order given. At most a few jobs are under way or
// waiting, so that what they hold stays bounded. The first error of a job is thrown where its turn
// comes; no thread outlives the object.
class TOrderedWork {
 public:
  explicit TOrderedWork(std::size_t threads) : max_(threads), limit_(2 * threads + 2) {
    threads_.reserve(max_);
  }
  TOrderedWork(const TOrderedWork&) = delete;
  TOrderedWork& operator=(const TOrderedWork&) = delete;
  ~TOrderedWork() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // work done on a thread of its own where aside, else here and now; then done here in its turn.
  void Add(std::function<void()> work, std::function<void()> then, bool aside) {
    order_.push_back(std::make_unique<TJob>(std::move(work), std::move(then)));
    TJob* job = order_.back().get();
    bool queued = false;
    try {
      queued = aside && max_ > 0 && Queue(job);
    } catch (...) {  // no room to queue it: done here
    }
    if (!queued) RunHere(*job);
    while (order_.size() > limit_) Retire();
  }
  // Every job done and followed in order.
  void Finish() {
    while (!order_.empty()) Retire();
  }
  // After an error of the caller: the error of a job given before, if any, is thrown instead, being
  // the first the file holds.
  void ThrowEarlier() {
    if (told_) return;  // the error came from a job in its turn
    for (const auto& job : order_) {
      Wait(*job);
      if (job->Error) std::rethrow_exception(job->Error);
    }
  }

 private:
  struct TJob {
    TJob(std::function<void()> work, std::function<void()> then)
        : Work(std::move(work)), Then(std::move(then)) {}
    std::function<void()> Work, Then;
    bool Done = false;  // guarded by mutex_ while threads run
    std::exception_ptr Error;
  };

  static void RunHere(TJob& job) {
    try {
      if (job.Work) job.Work();
    } catch (...) {
      job.Error = std::current_exception();
    }
    job.Done = true;
  }
  // Whether the job was given to a thread (one started for it where there are fewer than max_).
  bool Queue(TJob* job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (threads_.size() < max_) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {  // no more threads: those there are do the work
        if (threads_.empty()) return false;
      }
    }
    queue_.push_back(job);
    wake_.notify_one();
    return true;
  }
  void Serve() {
    for (;;) {
      TJob* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      std::exception_ptr error;
      try {
        job->Work();
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->Error = error;
        job->Done = true;
      }
      done_.notify_all();
    }
  }
  void Wait(TJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&job] { return job.Done; });
  }
  void Retire() {
    Wait(*order_.front());
    const std::unique_ptr<TJob> job = std::move(order_.front());
    order_.pop_front();
    try {
      if (job->Error) std::rethrow_exception(job->Error);
      if (job->Then) job->Then();
    } catch (...) {
      told_ = true;
      throw;
    }
  }

  const std::size_t max_, limit_;
  std::deque<std::unique_ptr<TJob>> order_;  // the caller's alone, as told_
  bool told_ = false;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<TJob*> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lumetra
