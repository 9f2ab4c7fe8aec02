// The warning that names the files of a project a video or a show goes without: the missing ones,
// then the music left out for what it is, each name on one line as the editor shows names.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace lumetra {

// The warning about missing project files: MSG_NOT_ALL_FILES, the first kListedMissingFiles
// names, one a line, and how many more there are (a box of ten thousand lines takes seconds to
// lay out and is read by no one).
inline constexpr std::size_t kListedMissingFiles = 100;
std::string MissingFilesText(const std::vector<std::string>& missing);

// Files left out for another reason: the heading that says why (MSG_MUSIC_NOT_IN_VIDEO,
// MSG_MUSIC_NOT_IN_SHOW, ...), then their names, one a line.
struct TLeftOutFiles {
  const std::string& Heading;
  const std::vector<std::string>& Names;
};

// The whole warning: the missing files (MissingFilesText), then each group that has names; ""
// when there is nothing to say. Every name is shown on its line as OneLineName shows it, so that
// a line break or a direction mark in a name neither splits it nor turns it around.
std::string LeftOutFilesText(const std::vector<std::string>& missing,
                             std::initializer_list<TLeftOutFiles> others = {});

}  // namespace lumetra
