/*
 * Helpers behind the tokenizer: a blankness test, a case-blind CDATA opener test, and two ways of
 * collecting tokens.
 */
#include "core/xml/SimploXMLUtils.h"

#include <strings.h>

namespace lumetra {

namespace xml_detail {

bool IsBlank(std::string_view s) {
  for (unsigned char c : s)
    if (c > 32) return false;
  return true;
}

bool StartsWithCDataOpener(std::string_view text, size_t pos) {
  constexpr std::string_view kOpen = "<![CDATA[";
  // The size check keeps all nine bytes in range before the '!' test.
  return text.size() - pos >= kOpen.size() && text[pos + 1] == '!' &&
         strncasecmp(text.data() + pos, kOpen.data(), kOpen.size()) == 0;
}

}  // namespace xml_detail

void AddTagRecord(bool isTag, std::string text, TTagList& list, bool keepBlank) {
  if (!xml_detail::Keep(isTag, text, keepBlank)) return;
  list.push_back(TTagRecord{isTag, std::move(text)});
}

TTagList SplitXmlTags(std::string_view text) {
  TTagList list;
  // Tokens arrive already filtered; each is copied because its view ends with the call.
  ForEachXmlToken(text, [&](bool isTag, std::string_view tok) {
    list.push_back(TTagRecord{isTag, std::string(tok)});
  });
  return list;
}

}  // namespace lumetra
