/*
 * The mutex guards only the deque: RunPending swaps it out before running tasks, so a task may
 * Post again without deadlock and runs on the next call.
 */
#include "platform/audio/UiEventQueue.h"

namespace lumetra {

void TUiEventQueue::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_all();
}

int TUiEventQueue::RunPending() {
  std::deque<std::function<void()>> now;
  {
    std::lock_guard lock(mutex_);
    now.swap(tasks_);
  }
  for (auto& task : now) task();
  return static_cast<int>(now.size());
}

bool TUiEventQueue::WaitForTask(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return ready_.wait_for(lock, limit, [this] { return !tasks_.empty(); });
}

}  // namespace lumetra
