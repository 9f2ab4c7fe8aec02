// Running a check as a user whom a folder's mode denies: the tests may run as root, whom
// "chmod 000" denies nothing.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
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
// right, made mounts of its own): the child's changes end with it. nullopt when prepare failed
// (the caller skips). A check that throws, fails an assertion or ends the child otherwise fails
// the test: the child's throw is thrown again here, with its message, as std::runtime_error.
inline std::optional<std::string> AnswerOfChild(const std::function<bool()>& prepare,
                                                const std::function<std::string()>& check) {
  // How the child ends: besides 0 (the answer follows) and kUnreachable, the answer is the
  // reason of a failure.
  constexpr int kUnreachable = 2, kThrew = 4, kFailed = 5;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (!prepare()) ::_exit(kUnreachable);
    const bool failedBefore = ::testing::Test::HasFailure();
    int code = 0;
    std::string answer;
    try {
      answer = check();
    } catch (const std::exception& e) {
      code = kThrew;
      answer = e.what();
    } catch (...) {
      code = kThrew;
      answer = "an exception that is no std::exception";
    }
    if (code == 0 && !failedBefore && ::testing::Test::HasFailure()) {
      code = kFailed;
      answer = "an assertion failed as another user (see above)";
    }
    const char* p = answer.data();
    std::size_t left = answer.size();
    while (left > 0) {
      const ssize_t n = ::write(pipeFds[1], p, left);
      if (n <= 0) ::_exit(3);
      p += n;
      left -= std::size_t(n);
    }
    // Nothing of the test program runs on in the child: no destructors, no other tests.
    ::_exit(code);
  }
  ::close(pipeFds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) break;
    answer.append(buffer, std::size_t(n));
  }
  ::close(pipeFds[0]);
  if (pid < 0) return std::nullopt;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("the check as another user was lost");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return answer;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kUnreachable) return std::nullopt;
  if (WIFEXITED(status) && (WEXITSTATUS(status) == kThrew || WEXITSTATUS(status) == kFailed))
    throw std::runtime_error(answer);
  throw std::runtime_error("the check as another user ended with " +
                           (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                : "status " + std::to_string(WEXITSTATUS(status))));
}

// What check answers as a user without the right to override file modes: in this process when
// it is not root's, else in a child that has given that right up (or, where it cannot, has become
// "nobody" (65534)). nullopt when the child could do neither or could not reach folder: the
// caller skips. A check that throws or fails an assertion fails the test (AnswerOfChild).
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
