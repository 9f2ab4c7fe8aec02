// The players' reading of a project text: control characters outside CDATA vanish, then the
// minimal XML unit builds the tree. Bounded, so that a hostile text cannot take the machine.
#pragma once

#include <string>
#include <string_view>

#include "core/xml/SimploXML.h"

namespace lumetra::player {

// A text with more tags than this does not load (a show of 1000 slides has about 20 000).
constexpr std::size_t kMaxPlayerXmlTags = 1'000'000;

// text without the characters 0..31 that stand outside CDATA sections (opener compared without
// regard to case, as the tokenizer does).
std::string StripControlCharacters(std::string_view text);

// Loads text into xml; false (and xml cleared) when it does not read.
bool LoadPlayerXml(TSimploXML& xml, std::string_view text);

}  // namespace lumetra::player
