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

}  // namespace lumetra
