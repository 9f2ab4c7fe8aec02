/*
 * Runs the outside picture reader program on a copy of the file's bytes held in a memory file, and
 * reads its answer back from a second memory file. DecodePictureInChild refuses unsupported
 * formats and damaged DICOM structure before any process starts, then writes the bytes once. When
 * a wish must see the picture's size, it runs the reader first in size mode and then again for
 * pixels on the same input. RunReader turns each way the child can end into an EPictureError and
 * parses the answer through ReadPictureAnswer.
 */
#include "platform/pictures/PictureDecodeChild.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ChildProcess.h"
#include "platform/ProgramPaths.h"
#include "platform/pictures/PictureAnswer.h"
#include "platform/pictures/PictureDecoders.h"

namespace lumetra {

namespace {

// A file in memory, closed with its owner.
class TMemoryFile {
 public:
  // MFD_CLOEXEC closes the descriptor across exec in any program started later.
  explicit TMemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0) throw EPictureError(std::string("cannot make a memory file: ") + std::strerror(errno));
  }
  ~TMemoryFile() { ::close(fd_); }
  // Copying is deleted so that exactly one owner closes the descriptor.
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// What one reader run is asked: the format, the mode passed as the reader's second argument, and a
// wanted size; negative sizes are sent as 0.
struct TRun {
  TPictureFormat Format;
  const char* Mode;  // "pixels", "size" or "info"
  int WantedWidth = 0, WantedHeight = 0;
};

// One run of the reader on the bytes in input; the answer is read back from memory.
TBitmap32 RunReader(const TRun& run, int input, const TPictureLimits& limits,
                    const TPictureDecodeOptions& options, TPictureInfo& info) {
  const std::string format = PictureFormatName(run.Format);
  // An empty Program falls back to the reader beside this executable; the X_OK check gives a
  // missing or non-executable reader its own message instead of a failed start.
  const std::string program =
      options.Program.empty() ? ExecutableDir() + kPictureDecodeProgram : options.Program;
  if (::access(program.c_str(), X_OK) != 0)
    throw EPictureError(format + ": the picture reader " + program + " is missing");
  // Every format other than the three named here maps to dicom, which holds because
  // DecodePictureInChild admits only these four.
  const char* kind = run.Format == TPictureFormat::CameraRaw ? "raw"
                     : run.Format == TPictureFormat::Wmf     ? "wmf"
                     : run.Format == TPictureFormat::Emf     ? "emf"
                                                             : "dicom";
  TMemoryFile output("lumetra-picture-answer");
  // The size run and the pixel run read the same input, and WriteAllBytes left its offset at the
  // end, so each run rewinds it to 0 first.
  if (::lseek(input, 0, SEEK_SET) != 0) throw EPictureError(format + ": " + std::strerror(errno));
  TChildOptions o;
  o.Args = {program,
            kind,
            run.Mode,
            std::to_string(std::max(run.WantedWidth, 0)),
            std::to_string(std::max(run.WantedHeight, 0)),
            std::to_string(limits.MaxSide),
            std::to_string(limits.MaxPixels)};
  o.StdinFd = input;
  o.StdoutFd = output.Fd();
  o.TimeoutMs = options.TimeoutMs;
  std::string error;
  // Keeps the last line starting with "error: ", without the prefix and cut to 300 characters; it
  // is shown only when the reader exits with code 2.
  o.OnLine = [&](const std::string& line) {
    // The reader's own verdict; whatever else a library prints is not for the user.
    if (line.rfind("error: ", 0) == 0) error = line.substr(7, 300);
  };
  const TChildResult r = RunChild(o);
  // Exit 0 is success; exit 2 with a message shows the reader's message; any other exit falls
  // through to the same damaged-picture message as a signal.
  switch (r.State) {
    case TChildState::csExited:
      if (r.ExitCode == 0) break;
      if (r.ExitCode == 2 && !error.empty()) throw EPictureError(error);
      [[fallthrough]];
    case TChildState::csSignalled:
      throw EPictureError(format + ": the picture is damaged and cannot be decoded");
    case TChildState::csTimedOut:
      throw EPictureError(format + ": the picture took too long to decode and was given up");
    case TChildState::csStopped:
    case TChildState::csNotStarted:
      throw EPictureError(format + ": the picture reader cannot be started (" + r.Error + ")");
  }
  // Parsing into a fresh TPictureInfo leaves the caller's info untouched when the answer is
  // rejected; only Format is kept from the caller, since the answer carries no format line.
  TPictureInfo answer;
  TBitmap32 out =
      ReadPictureAnswer(output.Fd(), limits, format, std::strcmp(run.Mode, "pixels") == 0, answer);
  answer.Format = info.Format;
  info = answer;
  return out;
}

}  // namespace

TBitmap32 DecodePictureInChild(TPictureFormat format, const std::uint8_t* data, std::size_t size,
                               int wantedWidth, int wantedHeight, const TPictureWish* wish,
                               const TPictureLimits& limits, TPictureInfo& info, bool pixels,
                               const TPictureDecodeOptions& options) {
  // Only these four formats are sent to the reader.
  if (format != TPictureFormat::CameraRaw && format != TPictureFormat::Wmf && format != TPictureFormat::Emf &&
      format != TPictureFormat::Dicom)
    throw EPictureError("the picture reader does not read this format");
  // Our own check of the file's structure costs no process and refuses most damaged files.
  if (format == TPictureFormat::Dicom)
    if (const std::string why = picture_detail::DicomStructureProblem(data, size); !why.empty())
      throw EPictureError("DICOM: " + why);
  TMemoryFile input("lumetra-picture");
  if (!WriteAllBytes(input.Fd(), data, size))
    throw EPictureError(std::string(PictureFormatName(format)) + ": " + std::strerror(errno));
  // Without pixels, the run asks for "info" and the wanted size is passed along unused by the
  // pixel read.
  TRun run{format, pixels ? "pixels" : "info", wantedWidth, wantedHeight};
  // The wish needs the picture's size first; a DICOM picture is always read whole.
  if (pixels && wish && *wish && format != TPictureFormat::Dicom) {
    TPictureInfo sized;
    sized.Format = format;
    // The size run fills sized; the wanted size is reset to 0 first, so a wish that sets nothing
    // leaves 0 rather than the caller's wantedWidth and wantedHeight.
    RunReader({format, "size"}, input.Fd(), limits, options, sized);
    run.WantedWidth = run.WantedHeight = 0;
    (*wish)(sized.OriginalWidth, sized.OriginalHeight, run.WantedWidth, run.WantedHeight);
  }
  return RunReader(run, input.Fd(), limits, options, info);
}

}  // namespace lumetra
