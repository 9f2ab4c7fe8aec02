// libFuzzer entry point: the update check's answer, text from the network, read as the editor
// reads it; what it makes of the answer must hold whatever the bytes are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editor/update/UpdateList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumetra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TUpdateResult r = EvaluateUpdateList(text, {});
  switch (r.State) {
    case UPDATE_AVAILABLE: {
      // A newer version is a version, and at most five news lines come with it.
      const auto version = ParseVersion(r.Version);
      const auto own = ParseVersion(kOwnVersion);
      if (!version || !own || CompareVersions(*version, *own) <= 0 || r.News.size() > 5) std::abort();
      break;
    }
    case UPDATE_FAILED:
    case UPDATE_NONE_NEWER:
      if (!r.Version.empty() || !r.News.empty()) std::abort();
      break;
    default:
      std::abort();
  }
  // A failed download is a failure whatever came with it.
  if (EvaluateUpdateList(text, "timeout").State != UPDATE_FAILED) std::abort();
  return 0;
}
