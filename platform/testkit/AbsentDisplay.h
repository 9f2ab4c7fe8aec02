// An X display that no server serves, for the checks of programs started where the display they
// are given cannot be opened (an ssh session without forwarding, a server that was restarted).
#pragma once

#include <unistd.h>

#include <string>

namespace lumetra::test {

// ":N" for the first N from 4700 on that has neither a server's lock file nor its socket.
inline std::string AbsentX11Display() {
  for (int n = 4700;; ++n) {
    const std::string number = std::to_string(n);
    if (::access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0 &&
        ::access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0)
      return ":" + number;
  }
}

}  // namespace lumetra::test
