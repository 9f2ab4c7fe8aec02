// Handing work to the user-interface thread: the poster type the audio code takes, and a plain
// thread-safe queue that a UI loop without Qt (the players, tests) drains on its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace lumetra {

// Queues a task to run later on the UI thread. Must be callable from any thread and must not
// run the task itself.
using UiPoster = std::function<void(std::function<void()>)>;

class TUiEventQueue {
 public:
  void Post(std::function<void()> task);
  // Runs every task queued so far, on the calling thread; returns how many ran.
  int RunPending();
  // Waits until a task is queued (or `limit` has passed); true when one is.
  bool WaitForTask(std::chrono::milliseconds limit);
  // A poster for this queue; the queue must outlive every copy.
  UiPoster Poster() {
    return [this](std::function<void()> task) { Post(std::move(task)); };
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace lumetra
