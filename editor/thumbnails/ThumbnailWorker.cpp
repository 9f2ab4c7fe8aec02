/*
 * Copies a project for drawing and runs one worker thread that draws slide thumbnails in a given
 * order, posting each picture to the user-interface thread. Submit stores the generation in
 * current_ before it replaces the queued job. The worker checks current_ before and after each
 * slide, so an outdated job stops partway and its pictures are not posted. The destructor aborts
 * the queue and sets current_ to the maximum, so a running job breaks at its next check; then it
 * joins the thread.
 */
#include "editor/thumbnails/ThumbnailWorker.h"

#include <exception>

#include "core/drawing/vx_SlideDraw_Lumetra.h"

namespace lumetra {

// Each slide is copied into its own new object, so the worker draws from slides the editor is not
// changing; only the fields listed here are carried over.
std::shared_ptr<TSlideShow> CopyShowForDrawing(const TSlideShow& s) {
  auto c = std::make_shared<TSlideShow>();
  for (const auto& slide : s.Slides) c->Slides.push_back(std::make_unique<TSlide>(*slide));
  c->FileName = s.FileName;
  c->DefaultEffectInterval = s.DefaultEffectInterval;
  c->DefaultInterval = s.DefaultInterval;
  c->ScreenProportion = s.ScreenProportion;
  c->ImageBorder = s.ImageBorder;
  c->ImageBorderColor = s.ImageBorderColor;
  c->ImageBorderWidth = s.ImageBorderWidth;
  c->FillStyle = s.FillStyle;
  c->FillColor1 = s.FillColor1;
  c->FillColor2 = s.FillColor2;
  c->GradientStyle = s.GradientStyle;
  c->PictureName = s.PictureName;
  c->PictureStyle = s.PictureStyle;
  c->AutoText = s.AutoText;
  c->AutoTextPos = s.AutoTextPos;
  c->AutoTextObject = s.AutoTextObject;
  c->SlideFiles = s.SlideFiles;
  c->Theme = s.Theme;
  c->Localization = s.Localization;
  return c;
}

QImage ToQImage(const TBitmap32& b) {
  if (b.Width() <= 0 || b.Height() <= 0) return {};
  // view wraps b's pixels without owning them; convertToFormat returns an image with its own
  // pixels, so the result outlives b.
  QImage view(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
              QImage::Format_ARGB32);
  return view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TThumbnailWorker::TThumbnailWorker(UiPoster poster, TDone done)
    : poster_(std::move(poster)), done_(std::make_shared<TDone>(std::move(done))) {
  thread_ = std::thread([this] { Run(); });
}

TThumbnailWorker::~TThumbnailWorker() {
  jobs_.Abort();
  current_.store(UINT64_MAX);
  thread_.join();
}

void TThumbnailWorker::Submit(std::shared_ptr<TSlideShow> show, std::uint64_t generation,
                              std::vector<int> order, int width, int height) {
  // The generation is stored first, so a job already being drawn sees the change at its next
  // check.
  current_.store(generation);
  jobs_.Replace({std::move(show), generation, std::move(order), width, height});
}

void TThumbnailWorker::Run() {
  TSlideRenderer renderer;
  for (;;) {
    TJob job;
    if (!jobs_.Pop(job)) return;
    // The renderer lives on this thread's stack and is set on each job's copy; it is cleared once
    // the job ends.
    job.Show->Renderer = &renderer;
    for (int index : job.Order) {
      if (current_.load() != job.Generation) break;
      QImage picture;
      try {
        TBitmap32 bitmap;
        job.Show->RenderSlide(bitmap, index, job.Width, job.Height, true);
        picture = ToQImage(bitmap);
      } catch (...) {
        // A slide that cannot be drawn keeps the grey cell; the rest go on.
      }
      // A slide that finished drawing after a newer Submit or Invalidate is not posted.
      if (current_.load() != job.Generation) break;
      try {
        poster_([done = done_, generation = job.Generation, index, picture = std::move(picture)]() mutable {
          (*done)(generation, index, std::move(picture));
        });
      } catch (...) {
        // Out of memory for the report: the cell stays grey, and nothing leaves the thread.
      }
    }
    job.Show->Renderer = nullptr;
  }
}

}  // namespace lumetra
