// Running a check as a user whom a folder's mode denies: the tests may run as root, whom
// "chmod 000" denies nothing.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace lumetra::test {

// What check answers as a user without the right to override file modes: in this process when
// it is not root's, else in a child that has become "nobody" (65534). nullopt when the child could
// not become that user or could not reach folder (a test folder under a private TMPDIR): the
// caller skips.
inline std::optional<std::string> AsUnprivilegedUser(const std::string& folder,
                                                     const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::access(folder.c_str(), X_OK) != 0) ::_exit(2);
    const std::string answer = check();
    const char* p = answer.data();
    std::size_t left = answer.size();
    while (left > 0) {
      const ssize_t n = ::write(pipeFds[1], p, left);
      if (n <= 0) ::_exit(3);
      p += n;
      left -= std::size_t(n);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) break;
    answer.append(buffer, std::size_t(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return answer;
}

}  // namespace lumetra::test
