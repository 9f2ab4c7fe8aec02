#include "platform/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace lumetra {
namespace {

// The write end is all a handler may touch: write() is safe in a signal handler.
int g_pipe[2] = {-1, -1};
struct sigaction g_oldInt, g_oldTerm;

void OnSignal(int sig) {
  const int saved = errno;
  const char c = char(sig);
  // A full pipe already holds a stop: nothing is lost when this one is dropped.
  if (g_pipe[1] >= 0 && ::write(g_pipe[1], &c, 1) < 0) errno = saved;
  errno = saved;
}

}  // namespace

TStopSignals::TStopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
  if (g_pipe[0] >= 0) throw std::logic_error("stop signals are already routed");
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  watcher_ = std::thread([this] {
    for (;;) {
      char c = 0;
      const ssize_t r = ::read(g_pipe[0], &c, 1);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || c == 0) return;  // 0: the object goes
      received_.fetch_add(1);
      if (onStop_) onStop_();
    }
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // Calls under way in other threads (file writes of the encoder) go on undisturbed.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, &g_oldInt);
  ::sigaction(SIGTERM, &sa, &g_oldTerm);
}

TStopSignals::~TStopSignals() {
  ::sigaction(SIGINT, &g_oldInt, nullptr);
  ::sigaction(SIGTERM, &g_oldTerm, nullptr);
  const char quit = 0;
  while (::write(g_pipe[1], &quit, 1) < 0 && errno == EINTR) {
  }
  watcher_.join();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace lumetra
