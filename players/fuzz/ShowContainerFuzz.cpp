// Fuzz target: arbitrary bytes appended to a small program stub, read as a show file (trailer,
// ranges and project text).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "players/vx_SlideShow.h"

using namespace lumetra::player;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The file name is made once per process; mkstemp creates the file, which each input then
  // rewrites.
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/lumetra-showfuzz-XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd >= 0) close(fd);
    return tmpl;
  }();
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    // The stub has no ELF magic, so the image end is 0 and the input's own trailer decides where
    // the show is.
    static const char stub[] = "#!/bin/false player stub\n";
    std::fwrite(stub, 1, sizeof stub - 1, f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  TShowContainer container;
  if (!container.Open(path)) return 0;
  TSlideShow show;
  std::string error;
  try {
    // A malformed project may throw.
    if (!ReadShowContainer(show, container, error)) return 0;
  } catch (const EBadShowFormat&) {
    return 0;
  }
  std::vector<std::uint8_t> bytes;
  // Every range the parser accepted is read back, each passing or failing through IsValidRange;
  // the bytes are ignored.
  for (const TSlide& s : show.Slides) {
    container.ReadRange(s.Picture, bytes);
    container.ReadRange(s.Mask, bytes);
  }
  for (const TSoundObject& m : show.Music) container.ReadRange(m.Range, bytes);
  return 0;
}
