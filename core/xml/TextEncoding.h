// Texts of files as UTF-8: reading what older files stored in a Windows code page (valid UTF-8
// stays as it is, a legacy text is decoded from the code page of the interface language), and
// the escape by which bytes that are not UTF-8 (a file name from an old archive) cross a text
// that must stay UTF-8 and come back unchanged.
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
// A file's text to read: unchanged when it is UTF-8, else decoded from LegacyCodePage(). A file
// is never taken for UTF-8 with a few stray bytes: a short name of capitals in the code page
// ("МЁД", bytes CC A8 C4) holds a valid UTF-8 pair by chance, and no released version wrote such
// bytes raw into a UTF-8 file (a name that is not UTF-8 is stored as its escape, below).
std::string DecodeFileText(std::string_view text);

// Bytes as valid UTF-8: each byte that is not part of a UTF-8 character becomes the code point
// U+EF00 + byte (U+EF80..U+EFFF, private use), and so does each byte of such a code point that
// stands in the bytes itself, so that UnescapeStrayBytes always gives the bytes back. Valid UTF-8
// without those code points (every text but a name that is not UTF-8) stays as it is.
std::string EscapeStrayBytes(std::string_view bytes);
// The bytes of EscapeStrayBytes: every code point U+EF80..U+EFFF back to its byte, the rest as it
// stands. A legacy text decoded from a Windows code page never holds such a code point.
std::string UnescapeStrayBytes(std::string_view text);

}  // namespace lumetra
