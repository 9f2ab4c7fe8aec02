// The files a project names that a video or a show would go without, sorted by why: what the
// converter and the show writer warn about, in the same words.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumetra {

class TSlideShow;

// Each file once, in the order the project first uses it: the background picture, the slides'
// pictures, the theme, the music.
struct TProjectFileCheck {
  // Not there (a picture that is no regular file is as good as missing).
  std::vector<std::string> Missing;
  // There, or perhaps there, but not ours to read: the file, or a folder on its way, denies it.
  std::vector<std::string> Denied;
  // Tracks that are there but are no regular file (a FIFO, a device, a folder).
  std::vector<std::string> NotRegularMusic;
};

// Looks at every file of show; step (when set) is called before the background picture and after
// it, after each slide, after the theme and after each track.
TProjectFileCheck CheckProjectFiles(const TSlideShow& show, const std::function<void()>& step = {});

}  // namespace lumetra
