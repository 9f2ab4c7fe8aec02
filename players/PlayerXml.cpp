/*
 * Removes control bytes from player XML and refuses text with too many tags before it is parsed.
 */
#include "players/PlayerXml.h"

#include <algorithm>

#include "core/xml/SimploXMLUtils.h"

namespace lumetra::player {

std::string StripControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    // A CDATA section is copied whole, control bytes included. An opener with no closing ]]> is
    // treated as ordinary text.
    if (c == '<' && xml_detail::StartsWithCDataOpener(text, i)) {
      const std::size_t end = text.find("]]>", i + 9);
      if (end != std::string_view::npos) {
        out.append(text.substr(i, end + 3 - i));
        i = end + 3;
        continue;
      }
    }
    if (static_cast<unsigned char>(c) >= 32) out += c;
    ++i;
  }
  return out;
}

bool LoadPlayerXml(TSimploXML& xml, std::string_view text) {
  const std::string clean = StripControlCharacters(text);
  // Each '<' counts as a tag. Above the limit the document is cleared and false is returned
  // without parsing.
  if (std::size_t(std::count(clean.begin(), clean.end(), '<')) > kMaxPlayerXmlTags) {
    xml.Clear();
    return false;
  }
  return xml.LoadFromString(clean);
}

}  // namespace lumetra::player
