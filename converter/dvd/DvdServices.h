// Service routines of the DVD path: temporary and long paths, the recursive delete of a folder
// a run made, XML text escaping, the disc's volume label and drive descriptions.
#pragma once

#include <string>
#include <string_view>

namespace lumetra {

// The folder for large temporary files (LargeTempFolder: $TMPDIR, else /var/tmp, else /tmp)
// in its long (real) form, with a trailing '/'.
std::string GetTempFolderLong();
// The real path of path (symbolic links and "..", "." resolved), or path itself when that fails;
// blanks at either end are trimmed.
std::string GetLongPath(const std::string& path);
// The character right after the first ',' of description; '\0' when there is no comma or it
// is the last character.
char DriveLetterOf(std::string_view description);

// Deletes folder and everything in it. Symbolic links are removed as links, never followed;
// a folder given as a link is not touched. Entries without write permission go too. False
// when anything could not be removed (what could be is gone).
bool DeleteFolderTree(const std::string& folder);

// text without the blanks (spaces, tabs, line ends) at either end.
std::string TrimBlanks(std::string text);

// text with &, <, >, " and ' written as XML entities, and control characters other than tab,
// line feed and carriage return (which XML cannot carry) left out.
std::string XmlEscape(std::string_view text);

// The volume label of a disc from label: printable ASCII letters, digits, blanks and the
// punctuation ISO 9660 allows ("_-.,()!&'+"), other characters as '_', runs of '_' as one,
// blanks trimmed, at most 32 characters; kDefaultVolumeLabel when no letter or digit is left.
inline constexpr std::string_view kDefaultVolumeLabel = "DVD Slide Show";
std::string MakeVolumeLabel(std::string_view label);

}  // namespace lumetra
