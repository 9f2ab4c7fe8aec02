// Opening web pages, files and the help document with the desktop's handler (QDesktopServices), for
// the GUI programs.
#pragma once

#include <functional>
#include <string>

namespace lumetra {

// Opens an http or https address, or an existing local file, with the desktop's handler. Any
// other address is refused. Returns a value above 32 on success, 2 (not found) or 0 otherwise.
// The handler is xdg-open where the search path has it: success is then that it started, and
// when it ends later with a failure (it found no program for the address), the user is told so
// through the installed notifier, MSG_NO_PROGRAM_OPENS with the address on a line of its own.
// Without xdg-open, Qt's handler is asked.
int OpenUrl(const std::string& address);
// Opens address as OpenUrl does: "" when it opened, else what the user is told. A local name that
// is not a regular file was not found (MSG_FILE_NOT_FOUND); a file that is there, or a web
// address, that the desktop did not open has no program set up to open it (MSG_NO_PROGRAM_OPENS,
// the name on a line of its own): the help page on a desktop without a handler for HTML pages.
std::string OpenUrlFailure(const std::string& address);
// Opens address and tells the user through the installed notifier when it did not (the text of
// OpenUrlFailure, as an error): the help and web links of the dialogs.
void OpenLink(const std::string& address);
// Shows path (a file or a folder) selected in its folder by the desktop's file manager
// (org.freedesktop.FileManager1 over D-Bus); without one, opens the folder that holds it as
// OpenUrl does. "" when either did, else what the user is told by the rule of OpenUrlFailure:
// that folder was not found (MSG_FILE_NOT_FOUND), it is there but may not be entered
// (MSG_ACCESS_DENIED, the folder on a line of its own), or it is there and no program opens it
// (MSG_NO_PROGRAM_OPENS, the folder on a line of its own). A stand-in opener (SetUrlOpener)
// stands for the file manager too: it is asked for the folder.
std::string ShowInFolderFailure(const std::string& path);
// The help document that ships beside the programs (an HTML page in the data folder).
std::string HelpFilePath();
// Opens the help document with the desktop's handler; the result as for OpenUrl.
int OpenHelp();
// Replaces the desktop's handlers, the file manager's included (tests); nullptr restores them.
void SetUrlOpener(std::function<bool(const std::string& url, bool isLocalFile)> opener);

}  // namespace lumetra
