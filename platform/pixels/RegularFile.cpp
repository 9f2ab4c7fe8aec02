/*
 * Opens a named path only when it resolves to a regular file, and reads such a file either whole
 * or from its start. OpenRegularFile is the gate that every other function goes through. Failures
 * come back as errno values. The readers close the descriptor they get, and they leave bytes empty
 * on any failure.
 */
#include "platform/pixels/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace lumetra {

int OpenRegularFile(const std::string& path, struct stat* st) noexcept {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for its writer (and a device does not
  // wait for its carrier); O_NOCTTY: a terminal never becomes ours.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // fstat needs a buffer even when the caller passes no st, so the type check below works either
  // way.
  struct stat own {};
  struct stat& s = st != nullptr ? *st : own;
  int err = 0;
  if (::fstat(fd, &s) != 0)
    err = errno;
  else if (S_ISDIR(s.st_mode))
    err = EISDIR;
  else if (!S_ISREG(s.st_mode))
    err = EINVAL;
  else {
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking reads are restored only after the descriptor is known to be a regular file.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err != 0) {
    ::close(fd);
    // errno is set after close, because close may overwrite it.
    errno = err;
    return -1;
  }
  return fd;
}

int RegularFileError(const std::string& path) noexcept {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

bool NotRegularFile(const std::string& path) noexcept {
  const int err = RegularFileError(path);
  // A missing or unreadable file (ENOENT, EACCES) gives false; only a path that exists as
  // something else gives true.
  return err == EINVAL || err == EISDIR;
}

std::string RegularFileErrorText(int err) {
  return err == EINVAL ? std::string("not a regular file") : std::string(std::strerror(err));
}

bool ReadRegularFile(const std::string& path, std::string& bytes, std::size_t maxBytes) noexcept {
  bytes.clear();
  struct stat st {};
  const int fd = OpenRegularFile(path, &st);
  if (fd < 0) return false;
  int err = 0;
  try {
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
      err = EFBIG;
    } else {
      bytes.resize(static_cast<std::size_t>(st.st_size));
      std::size_t got = 0;
      // Read to the end: the file may have grown since its size was taken (up to maxBytes).
      for (;;) {
        if (got == bytes.size()) {
          // When the buffer is full at maxBytes, a one-byte probe tells the cases apart. With
          // maxBytes 100, a file of exactly 100 bytes reads 0 and succeeds; one that grew to 101
          // reads 1 and fails with EFBIG.
          if (bytes.size() >= maxBytes) {
            char probe;
            const ssize_t n = ::read(fd, &probe, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
              err = errno;
            else if (n > 0)
              err = EFBIG;
            break;
          }
          bytes.resize(std::min(maxBytes, bytes.size() + 65536));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          err = errno;
          break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
      }
      // Trims to what was read, in case the file shrank after fstat.
      bytes.resize(got);
    }
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  }
  ::close(fd);
  if (err != 0) {
    bytes.clear();
    bytes.shrink_to_fit();
    errno = err;
    return false;
  }
  return true;
}

bool ReadRegularFileStart(const std::string& path, std::string& bytes, std::size_t count) noexcept {
  bytes.clear();
  struct stat st {};
  const int fd = OpenRegularFile(path, &st);
  if (fd < 0) return false;
  int err = 0;
  try {
    // Reads at most the size fstat reported, so growth after the open is not followed.
    bytes.resize(std::min<unsigned long long>(count, static_cast<unsigned long long>(st.st_size)));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  }
  ::close(fd);
  if (err != 0) {
    bytes.clear();
    errno = err;
    return false;
  }
  return true;
}

}  // namespace lumetra
