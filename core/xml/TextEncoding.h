// Texts of files as UTF-8: reading what older files stored in a Windows code page (valid UTF-8
// stays as it is, a legacy text is decoded from the code page of the interface language), and
// the escape by which bytes that are not UTF-8 (a file name from an old archive) cross a text
// that must stay UTF-8 and come back unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumetra {

bool IsValidUtf8(std::string_view text);
// The size in bytes of the first chars characters of a UTF-8 text (the whole text when it holds
// fewer): a cut there never splits a character. A byte that is not part of a character counts as
// one.
std::size_t Utf8PrefixSize(std::string_view text, std::size_t chars);
// codePage as iconv names it ("CP1251", "CP1250", "CP1252"); bytes it cannot map become U+FFFD.
std::string LegacyToUtf8(std::string_view text, const char* codePage);
// The code page older files of the current interface language were written in; "CP1251"
// unless the language code sets another.
const char* LegacyCodePage();
void SetLegacyCodePage(const char* codePage);
// The text of a file without the UTF-8 byte-order mark (EF BB BF) that an editor on another
// system may put in front of a file it saves; the text as it stands when it has none.
bool HasUtf8Bom(std::string_view text);
std::string_view SkipUtf8Bom(std::string_view text);

// A file's text to read, for every text file a user may edit by hand (projects, templates,
// language files): a leading byte-order mark is dropped and says the rest is UTF-8 (a byte in it
// that is not part of a character is kept as its escape, below); without the mark the text is
// unchanged when it is UTF-8, else decoded from codePage. A file is never taken for UTF-8 with a
// few stray bytes: a short name of capitals in the code page ("МЁД", bytes CC A8 C4) holds a
// valid UTF-8 pair by chance, and no released version wrote such bytes raw into a UTF-8 file (a
// name that is not UTF-8 is stored as its escape, below). The text is taken by value, so that a
// large file is not copied again.
std::string DecodeFileText(std::string text, const char* codePage);
// The same with LegacyCodePage().
std::string DecodeFileText(std::string text);

// Bytes as valid UTF-8: each byte that is not part of a UTF-8 character becomes the code point
// U+EF00 + byte (U+EF80..U+EFFF, private use), and so does each byte of such a code point that
// stands in the bytes itself, so that UnescapeStrayBytes always gives the bytes back. Valid UTF-8
// without those code points (every text but a name that is not UTF-8) stays as it is.
std::string EscapeStrayBytes(std::string_view bytes);
// The bytes of EscapeStrayBytes: every code point U+EF80..U+EFFF back to its byte, the rest as it
// stands. A legacy text decoded from a Windows code page never holds such a code point.
std::string UnescapeStrayBytes(std::string_view text);

}  // namespace lumetra
