// Opening a file that the user or a project names. Such a name may lead anywhere: to a FIFO
// (whose open waits for a writer for ever), a device that never ends (/dev/zero), a socket or a
// folder. Every reader of a named file opens it here, so that what is not a regular file is
// refused at once with the reader's own result, and nothing waits.
#pragma once

#include <cstddef>
#include <string>

struct stat;

namespace lumetra {

// Opens path for reading when it is a regular file (a chain of symbolic links leads to its file).
// The open itself never waits (it is made without blocking, then the file is checked by its
// descriptor, so nothing can swap it in between); the descriptor returned is close-on-exec, reads
// as usual (blocking), and st, when given, receives its status. Returns -1 with errno set: the
// open's own error (ENOENT, EACCES, ...), EISDIR for a folder, EINVAL for anything else that is
// not a regular file (a FIFO, a device, a socket).
int OpenRegularFile(const std::string& path, struct stat* st = nullptr) noexcept;

// 0 when OpenRegularFile would open path, else the errno it would set; the file is opened and
// closed again, nothing read.
int RegularFileError(const std::string& path) noexcept;

// Whether path is there but is not a regular file (a FIFO, a device, a socket, a folder): what is
// left out for what it is, unlike a file that is missing or not ours to read.
bool NotRegularFile(const std::string& path) noexcept;

// The text of an errno of OpenRegularFile or ReadRegularFile: "not a regular file" for EINVAL,
// the system's own text otherwise.
std::string RegularFileErrorText(int err);

// The whole content of the regular file path (opened by OpenRegularFile) into bytes. False with
// errno set when it cannot be opened or read, or is larger than maxBytes (EFBIG); bytes is then
// empty.
bool ReadRegularFile(const std::string& path, std::string& bytes,
                     std::size_t maxBytes = std::size_t(1) << 30) noexcept;

// At most count bytes from the start of the regular file path (fewer when it is shorter). False
// with errno set when it cannot be opened or read; bytes is then empty.
bool ReadRegularFileStart(const std::string& path, std::string& bytes, std::size_t count) noexcept;

}  // namespace lumetra
