// Where the program's data folders are: beside the executable, or share/lumetra when installed.
#pragma once

#include <string>

namespace lumetra {

// The folder holding "Resources", "Lang", "Templates", "Themes" and "DVD", with a
// trailing '/'. The environment variable LUMETRA_DATA_DIR overrides it (tests, tools).
std::string ProgramDataDir();

// The folder of the running executable, with a trailing '/'.
std::string ExecutableDir();

}  // namespace lumetra
