// Reading texts that older files stored in a Windows code page: valid UTF-8 stays as it is,
// anything else is decoded from the legacy code page of the interface language.
#pragma once

#include <string>
#include <string_view>

namespace lumetra {

bool IsValidUtf8(std::string_view text);
// codePage as iconv names it ("CP1251", "CP1250", "CP1252"); bytes it cannot map become U+FFFD.
std::string LegacyToUtf8(std::string_view text, const char* codePage);
// The code page older files of the current interface language were written in; "CP1251"
// unless the language code sets another.
const char* LegacyCodePage();
void SetLegacyCodePage(const char* codePage);
// text as UTF-8: unchanged when valid, else decoded from LegacyCodePage().
std::string DecodeFileText(std::string_view text);

}  // namespace lumetra
