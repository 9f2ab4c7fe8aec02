// libFuzzer entry point: the XML unit's reader, with the writer's round trip as the invariant.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/xml/SimploXML.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lumetra::TSimploXML xml;
  if (!xml.LoadFromString(text) || !xml.GetRoot()) return 0;
  // Whatever was read is written so that it reads back the same.
  const std::string once = xml.SaveToString();
  lumetra::TSimploXML again;
  if (!again.LoadFromString(once)) std::abort();
  if (again.SaveToString() != once) std::abort();
  return 0;
}
