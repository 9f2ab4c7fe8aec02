// Fuzz entry point: music bytes from a show file or the user's folders through the decoder.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("music", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    try {
      // Half of it as a byte range, as the players read tracks inside their own file.
      const auto start = static_cast<std::int64_t>(size > 64 && (data[0] & 1) ? size / 2 : 0);
      lumetra::TAudioDecoder d("/proc/self/fd/" + std::to_string(fd), start, -1, lumetra::AudioFormat{});
      (void)d.LengthMs();
      std::vector<float> buf(2 * 4096);
      for (int i = 0; i < 64 && d.Read(buf.data(), 4096) > 0; ++i) {
        if (i == 8) d.SeekMs(0);
      }
    } catch (const lumetra::EAudioError&) {
    }
  }
  close(fd);
  return 0;
}
