// The files a project names that a video or a show would go without, sorted by why: what the
// converter and the show writer warn about, in the same words.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumetra {

class TSlideShow;

// Each file once, in the order the project first uses it: the show's icon (for a show), the
// background picture, each slide's own background picture, pictures and captions' textures, the
// theme, the music.
struct TProjectFileCheck {
  // Not there (a picture that is no regular file is as good as missing).
  std::vector<std::string> Missing;
  // There, or perhaps there, but not ours to read: the file, or a folder on its way, denies it.
  std::vector<std::string> Denied;
  // Tracks that are there but are no regular file (a FIFO, a device, a folder).
  std::vector<std::string> NotRegularMusic;
};

// What the files are looked at for: a written show holds the project's icon, a video does not.
enum class TProjectOutput { Video, Show };

// Looks at every file of show that output draws from; step (when set) is called before the
// background picture and after it, after each slide, after the theme and after each track.
TProjectFileCheck CheckProjectFiles(const TSlideShow& show, TProjectOutput output,
                                    const std::function<void()>& step = {});

}  // namespace lumetra
