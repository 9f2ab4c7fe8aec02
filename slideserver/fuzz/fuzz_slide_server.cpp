// The slide server's message loop fed arbitrary bytes as the editor's side of the socket.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "slideserver/server/SlideServer.h"

namespace {

using namespace lumetra;

// The real model and drawing, at a small size so that large frame sizes stay cheap.
class TSmallFrames : public TModelFrames {
 public:
  void RenderSlide(int index, int width, int height, TBitmap32& target) override {
    TModelFrames::RenderSlide(index, std::min(width, 48), std::min(height, 48), target);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemoryChannel channel(std::string_view(reinterpret_cast<const char*>(data), size), false);
  TSlidomatForm server(channel, std::make_unique<TSmallFrames>());
  server.Run();
  return 0;
}
