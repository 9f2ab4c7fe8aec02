// The file a show is written into: made unnamed beside its target, filled piece by piece, and
// put in place (executable, synced, renamed over the target) only when it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace lumetra {

class TSafeFile;

class EShowFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by CopyFrom when the source cannot be read (nothing of it was written then).
class EShowReadError : public EShowFileError {
 public:
  using EShowFileError::EShowFileError;
};

class TShowFileOutput {
 public:
  // Makes the new file beside target (unnamed where the file system allows it, else under a
  // temporary name that a later save removes should this one be killed). Throws
  // EShowFileError with the system's reason.
  explicit TShowFileOutput(const std::string& target);
  // Removes the temporary file unless it was committed.
  ~TShowFileOutput();
  TShowFileOutput(const TShowFileOutput&) = delete;
  TShowFileOutput& operator=(const TShowFileOutput&) = delete;

  void Write(const void* data, std::size_t size);
  // Appends the whole file `path`. Throws EShowReadError when it cannot be opened or read (the
  // output is then back where it was), EShowFileError when the output cannot be written.
  void CopyFrom(const std::string& path);
  std::int64_t Position() const { return position_; }
  // Where the file can be opened by name while it is written.
  const std::string& TempPath() const;

  // Flushes to the disk and renames the file (mode 0755 less the umask) over the target.
  void Commit();

 private:
  std::unique_ptr<TSafeFile> file_;
  std::int64_t position_ = 0;
};

}  // namespace lumetra
