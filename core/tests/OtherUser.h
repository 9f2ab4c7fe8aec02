// Running a check as a user whom a folder's mode denies: the tests may run as root, whom
// "chmod 000" denies nothing.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumetra::test {

// Gives up, for this process, root's right to read, write and enter what file modes deny, keeping
// its user: folders a private TMPDIR holds stay reachable. False where the system refuses.
inline bool DropModeOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const std::uint32_t override = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  data[0].effective &= ~override;
  data[0].permitted &= ~override;
  data[0].inheritable &= ~override;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// What check answers in a child process once prepare has made it what the check needs (given up a
// right, made mounts of its own): the child's changes end with it. nullopt when prepare failed or
// the child did not end well: the caller skips.
inline std::optional<std::string> AnswerOfChild(const std::function<bool()>& prepare,
                                                const std::function<std::string()>& check) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (!prepare()) ::_exit(2);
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

// What check answers as a user without the right to override file modes: in this process when
// it is not root's, else in a child that has given that right up (or, where it cannot, has become
// "nobody" (65534)). nullopt when the child could do neither or could not reach folder: the
// caller skips.
inline std::optional<std::string> AsUnprivilegedUser(const std::string& folder,
                                                     const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  return AnswerOfChild(
      [&] {
        if (!DropModeOverride() && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
        return ::access(folder.c_str(), X_OK) == 0;
      },
      check);
}

}  // namespace lumetra::test
