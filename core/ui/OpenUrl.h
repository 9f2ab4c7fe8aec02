// Opening web pages, files and the help document with the desktop's handler (QDesktopServices), for
// the GUI programs.
#pragma once

#include <functional>
#include <string>

namespace lumetra {

// Opens an http or https address, or an existing local file, with the desktop's handler. Any
// other address is refused. Returns a value above 32 on success, 2 (not found) or 0 otherwise.
int OpenUrl(const std::string& address);
// Opens address as OpenUrl does: "" when it opened, else what the user is told. A local name that
// is not a regular file was not found (MSG_FILE_NOT_FOUND); a file that is there, or a web
// address, that the desktop did not open has no program set up to open it (MSG_NO_PROGRAM_OPENS,
// the name on a line of its own): the help page on a desktop without a handler for HTML pages.
std::string OpenUrlFailure(const std::string& address);
// The help document that ships beside the programs (an HTML page in the data folder).
std::string HelpFilePath();
// Opens the help document with the desktop's handler; the result as for OpenUrl.
int OpenHelp();
// Replaces the desktop handler (tests); nullptr restores it.
void SetUrlOpener(std::function<bool(const std::string& url, bool isLocalFile)> opener);

}  // namespace lumetra
