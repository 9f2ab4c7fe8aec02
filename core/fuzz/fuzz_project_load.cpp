// libFuzzer entry point: the project reader in its three modes (the first byte picks the mode),
// followed by a write of whatever was read.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "core/model/vx_SlideShow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static lumetra::TRandom random(1);
  lumetra::SetModelRandom(&random);
  const auto mode = static_cast<lumetra::TXmlMode>(data[0] % 3);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  lumetra::TSlideShow show;
  try {
    show.LoadFromXmlText(text, mode);
  } catch (const std::exception&) {
    return 0;
  }
  (void)show.SaveToXmlText(lumetra::xmProject);
  (void)show.SaveToXmlText(lumetra::xmShow);
  return 0;
}
