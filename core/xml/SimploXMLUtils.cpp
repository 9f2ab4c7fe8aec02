#include "core/xml/SimploXMLUtils.h"

#include <strings.h>

namespace lumetra {

namespace {

bool IsBlank(const std::string& s) {
  for (unsigned char c : s)
    if (c > 32) return false;
  return true;
}

constexpr std::string_view kCDataOpen = "<![CDATA[";

}  // namespace

void AddTagRecord(bool isTag, std::string text, TTagList& list, bool keepBlank) {
  if (text.empty()) return;
  if (!keepBlank && IsBlank(text)) return;
  // The declaration filter looks at tags only: a text that happens to begin with "?xml" is data.
  if (isTag && text.compare(0, 4, "?xml") == 0) return;
  list.push_back(TTagRecord{isTag, std::move(text)});
}

TTagList SplitXmlTags(std::string_view text) {
  TTagList list;
  std::string buf;
  bool inTag = false;
  bool hadCData = false;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (!inTag) {
      const size_t lt = text.find('<', i);
      if (lt == std::string_view::npos) break;  // a text left open at the end is dropped
      buf.append(text.substr(i, lt - i));
      i = lt;
      if (n - i >= kCDataOpen.size() &&
          strncasecmp(text.data() + i, kCDataOpen.data(), kCDataOpen.size()) == 0) {
        const size_t start = i + kCDataOpen.size();
        const size_t end = text.find("]]>", start);
        if (end == std::string_view::npos) {
          // An unterminated opener is skipped over by its "<!"; the rest reads as text.
          i += 2;
        } else {
          buf.append(text.substr(start, end - start));
          hadCData = true;
          i = end + 3;
        }
        continue;
      }
      AddTagRecord(false, std::move(buf), list, hadCData);
      buf.clear();
      hadCData = false;
      inTag = true;
      ++i;
    } else {
      const size_t gt = text.find('>', i);
      if (gt == std::string_view::npos) break;  // an unclosed tag at the end is dropped
      buf.assign(text.substr(i, gt - i));
      AddTagRecord(true, std::move(buf), list);
      buf.clear();
      inTag = false;
      i = gt + 1;
    }
  }
  return list;
}

}  // namespace lumetra
