/*
 * Checks the files a show would draw from without reading them, and sorts each failing one by the
 * error RegularFileError gives. The look lambda skips empty names and any name already in seen, so
 * a file used twice is judged once, in its first role. Files are looked at in the order the output
 * uses them. step is called between groups so a caller can show progress.
 */
#include "core/model/ProjectFiles.h"

#include <cerrno>
#include <unordered_set>

#include "core/model/vx_SlideShow.h"
#include "platform/pixels/RegularFile.h"

namespace lumetra {

TProjectFileCheck CheckProjectFiles(const TSlideShow& show, TProjectOutput output,
                                    const std::function<void()>& step) {
  TProjectFileCheck check;
  const auto next = [&step] {
    if (step) step();
  };
  std::unordered_set<std::string> seen;
  // Opened and closed again, nothing read: a FIFO does not hold it up (RegularFileError).
  const auto look = [&](const std::string& name, bool music) {
    if (name.empty() || !seen.insert(name).second) return;
    const int err = RegularFileError(name);
    if (err == 0) return;
    // A denied file is sorted the same way for pictures and tracks. EINVAL or EISDIR count as not
    // regular only for a track, so a picture giving them lands in Missing.
    if (err == EACCES || err == EPERM)
      check.Denied.push_back(name);
    else if (music && (err == EINVAL || err == EISDIR))
      check.NotRegularMusic.push_back(name);
    else
      check.Missing.push_back(name);
  };
  if (output == TProjectOutput::Show) look(show.IconName, false);
  next();
  if (show.FillStyle == 2) look(show.PictureName, false);
  next();
  for (const auto& s : show.Slides) {
    for (const auto& o : s->Objects) {
      // Only the files the slide drawing reads: a background of a picture, a texture fill.
      if (const auto* b = dynamic_cast<const TBackgroundObject*>(o.get()); b && b->FillStyle == 2)
        look(b->PictureName, false);
      else if (o->Type == otImage)
        look(static_cast<const TImageObject&>(*o).FileName, false);
      else if (const auto* t = dynamic_cast<const TTextObject*>(o.get()); t && t->Bkgnd == 2)
        look(t->TextureName, false);
    }
    next();
  }
  look(show.Theme.FileName, false);
  next();
  for (const auto& m : show.Music) {
    look(m->FileName, true);
    next();
  }
  return check;
}

}  // namespace lumetra
