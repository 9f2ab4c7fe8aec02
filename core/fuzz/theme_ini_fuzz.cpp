// libFuzzer entry point: any bytes as a theme INI, checked against pictures of several sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/themes/ThemeIni.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs longer than MaxThemeIniSize are left out of the run.
  if (size > lumetra::MaxThemeIniSize) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const lumetra::TThemeIniValues v = lumetra::ParseThemeIni(text);
  for (const auto& [w, h] :
       {std::pair{1600, 1200}, std::pair{1, 1}, std::pair{0, 5}, std::pair{2147483647, 3}}) {
    // An opening that is returned must be a non-empty rectangle inside the w by h picture; the
    // sizes include a 1 by 1 picture, a zero width and the largest int width.
    if (const auto r = lumetra::ThemeOpening(v, w, h)) {
      if (!(r->Left >= 0 && r->Left < r->Right && r->Right <= w && r->Top >= 0 && r->Top < r->Bottom &&
            r->Bottom <= h))
        std::abort();
    }
  }
  (void)lumetra::IniValue(text, "Frame", "E");
  return 0;
}
