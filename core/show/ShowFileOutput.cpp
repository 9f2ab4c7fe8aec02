#include "core/show/ShowFileOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lumetra {
namespace {

std::string Reason(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

void WriteAll(int fd, const char* p, std::size_t n, const std::string& name) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw EShowFileError(Reason(name, errno));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

TShowFileOutput::TShowFileOutput(const std::string& target) : target_(target) {
  int lastError = EEXIST;
  for (int n = 1; n <= 999; ++n) {
    const std::string name = target + ".tmp" + std::to_string(n);
    // The kernel applies the umask: the show ends up 0755 less it, like any program made here.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = name;
      return;
    }
    lastError = errno;
    if (lastError != EEXIST) break;
  }
  throw EShowFileError(Reason(target, lastError));
}

TShowFileOutput::~TShowFileOutput() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

void TShowFileOutput::Write(const void* data, std::size_t size) {
  WriteAll(fd_, static_cast<const char*>(data), size, temp_);
  position_ += static_cast<std::int64_t>(size);
}

void TShowFileOutput::CopyFrom(const std::string& path) {
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw EShowReadError(Reason(path, errno));
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    throw EShowReadError(path + ": not a regular file");
  }
  const std::int64_t start = position_;
  std::vector<char> buf(1 << 20);
  try {
    for (;;) {
      const ssize_t r = read(in, buf.data(), buf.size());
      if (r < 0) {
        if (errno == EINTR) continue;
        throw EShowReadError(Reason(path, errno));
      }
      if (r == 0) break;
      Write(buf.data(), static_cast<std::size_t>(r));
    }
  } catch (const EShowReadError&) {
    close(in);
    // Nothing of a file that could not be read stays in the show.
    if (ftruncate(fd_, start) != 0 || lseek(fd_, start, SEEK_SET) < 0)
      throw EShowFileError(Reason(temp_, errno));
    position_ = start;
    throw;
  }
  close(in);
}

void TShowFileOutput::Commit() {
  if (fsync(fd_) != 0) throw EShowFileError(Reason(temp_, errno));
  if (close(fd_) != 0) {
    fd_ = -1;
    throw EShowFileError(Reason(temp_, errno));
  }
  fd_ = -1;
  if (rename(temp_.c_str(), target_.c_str()) != 0) throw EShowFileError(Reason(target_, errno));
  committed_ = true;
  // The new name is on the disk too.
  const std::string::size_type slash = target_.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target_.substr(0, slash));
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace lumetra
