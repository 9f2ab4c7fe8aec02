// SIGINT and SIGTERM turned into the program's own stop: the handler only records the signal,
// and a watcher thread runs the stop routine, which may do whatever a stop button does.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace lumetra {

class TStopSignals {
 public:
  // Routes SIGINT and SIGTERM to onStop, called on the watcher thread once per signal, until
  // the object goes; the previous handlers then come back. One object at a time.
  explicit TStopSignals(std::function<void()> onStop);
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // How many stop signals arrived.
  int Received() const { return received_.load(); }

 private:
  std::function<void()> onStop_;
  std::atomic<int> received_{0};
  std::thread watcher_;
};

}  // namespace lumetra
