// Tokenizer of the minimal XML unit: splits a text into tag and text tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

struct TTagRecord {
  bool IsTag = false;  // the token came from between "<" and ">"
  std::string Text;
};
using TTagList = std::vector<TTagRecord>;

// Appends a token unless it is empty or blank (every byte <= 32), or a tag starting with
// "?xml". A text token that held a CDATA section is kept even when blank (keepBlank), so
// that a text of spaces or line breaks written as CDATA reads back unchanged.
void AddTagRecord(bool isTag, std::string text, TTagList& list, bool keepBlank = false);

// One pass over text: CDATA sections are taken literally, the rest split at "<" and ">".
// Whatever is left unterminated at the end is dropped.
TTagList SplitXmlTags(std::string_view text);

// The same pass, handing each kept token to sink(isTag, token) instead of building a list; the
// token view is valid only during the call.
template <typename Sink>
void ForEachXmlToken(std::string_view text, Sink&& sink);

namespace xml_detail {
bool IsBlank(std::string_view s);
bool StartsWithCDataOpener(std::string_view text, size_t pos);
inline bool Keep(bool isTag, std::string_view text, bool keepBlank) {
  if (text.empty()) return false;
  if (!keepBlank && IsBlank(text)) return false;
  return !(isTag && text.substr(0, 4) == "?xml");
}
}  // namespace xml_detail

template <typename Sink>
void ForEachXmlToken(std::string_view text, Sink&& sink) {
  // A text token is a view into text unless CDATA sections had to be joined to it.
  std::string joined;
  bool usingJoined = false;
  size_t textStart = 0;  // start of the pending text when !usingJoined
  bool hadCData = false;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) return;  // a text left open at the end is dropped
    if (xml_detail::StartsWithCDataOpener(text, lt)) {
      const size_t start = lt + 9;
      const size_t end = text.find("]]>", start);
      if (!usingJoined) {
        joined.assign(text.substr(textStart, lt - textStart));
        usingJoined = true;
      } else {
        joined.append(text.substr(i, lt - i));
      }
      if (end == std::string_view::npos) {
        // An unterminated opener is skipped over by its "<!"; the rest reads as text.
        i = lt + 2;
      } else {
        joined.append(text.substr(start, end - start));
        hadCData = true;
        i = end + 3;
      }
      continue;
    }
    std::string_view tok;
    if (usingJoined) {
      joined.append(text.substr(i, lt - i));
      tok = joined;
    } else {
      tok = text.substr(textStart, lt - textStart);
    }
    if (xml_detail::Keep(false, tok, hadCData)) sink(false, tok);
    usingJoined = false;
    hadCData = false;
    const size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) return;  // an unclosed tag at the end is dropped
    const std::string_view tag = text.substr(lt + 1, gt - lt - 1);
    if (xml_detail::Keep(true, tag, false)) sink(true, tag);
    i = gt + 1;
    textStart = i;
  }
}

}  // namespace lumetra
