/*
 * Wraps a TSafeFile as the show's output and turns its std::system_error failures into
 * EShowFileError that name the target and give the system's reason. It also keeps the write
 * position. CopyFrom streams another file through Write in 1 MiB reads. If the source fails
 * mid-copy, it cuts the output back to where that copy began.
 */
#include "core/show/ShowFileOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/SafeFile.h"
#include "platform/pixels/RegularFile.h"

namespace lumetra {
namespace {

std::string Reason(const std::string& what, int err) {
  // Uses the form "path: reason"; BareReason in the converter strips exactly this leading "path:
  // ".
  return what + ": " + std::strerror(err);
}

}  // namespace

TShowFileOutput::TShowFileOutput(const std::string& target) {
  try {
    // The kernel applies the umask: the show ends up 0755 less it, like any program made here.
    file_ = std::make_unique<TSafeFile>(target, 0755, false);
  } catch (const std::system_error& e) {
    throw EShowFileError(Reason(target, e.code().value()));
  }
}

// Unless committed, the file goes with the object.
TShowFileOutput::~TShowFileOutput() = default;

const std::string& TShowFileOutput::TempPath() const {
  return file_->WorkPath();
}

void TShowFileOutput::Write(const void* data, std::size_t size) {
  try {
    file_->Write(data, size);
  } catch (const std::system_error& e) {
    throw EShowFileError(Reason(file_->Target(), e.code().value()));
  }
  // The position advances only after a write succeeds, so a throw leaves it at the end of the last
  // complete write.
  position_ += static_cast<std::int64_t>(size);
}

void TShowFileOutput::CopyFrom(const std::string& path) {
  const int in = OpenRegularFile(path);
  if (in < 0) throw EShowReadError(path + ": " + RegularFileErrorText(errno));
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
      // A failure here is an EShowFileError, not an EShowReadError, so it reaches the second
      // handler and the output is not cut back.
      Write(buf.data(), static_cast<std::size_t>(r));
    }
  } catch (const EShowReadError&) {
    close(in);
    // Nothing of a file that could not be read stays in the show.
    if (ftruncate(file_->Fd(), start) != 0 || lseek(file_->Fd(), start, SEEK_SET) < 0)
      throw EShowFileError(Reason(file_->Target(), errno));
    position_ = start;
    throw;
  } catch (...) {
    close(in);
    throw;
  }
  close(in);
}

void TShowFileOutput::Commit() {
  try {
    file_->Commit();
  } catch (const std::system_error& e) {
    throw EShowFileError(Reason(file_->Target(), e.code().value()));
  }
}

}  // namespace lumetra
