// The file a show is written into: created exclusively beside its target, filled piece by piece,
// and put in place (executable, synced, renamed over the target) only when it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumetra {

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
  // Creates target + ".tmp" + n for the first n of 1..999 that can be created exclusively.
  // Throws EShowFileError with the system's reason when none can.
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
  const std::string& TempPath() const { return temp_; }

  // Flushes to the disk and renames the file (mode 0755 less the umask) over the target.
  void Commit();

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  std::int64_t position_ = 0;
  bool committed_ = false;
};

}  // namespace lumetra
