/*
 * Draws slide thumbnails on one background thread from a private copy of a slide show. Submit
 * replaces any queued job and publishes its generation in current_. Run takes the job, renders its
 * slides in the given order and posts each picture through the poster to the done callback. It
 * stops once current_ no longer matches the job's generation.
 */
#include "editor/timeline/ThumbnailWorker.h"

#include <exception>

#include "core/drawing/vx_SlideDraw_Lumetra.h"

namespace lumetra {

// Each slide is copied into a new TSlide, so the copy owns its slides; Renderer stays unset until
// Run sets it.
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
  // This QImage only views the bitmap's memory, with rows of Width*4 bytes; convertToFormat
  // returns an image that owns its data, so the result outlives the bitmap.
  QImage view(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
              QImage::Format_ARGB32);
  return view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TThumbnailWorker::TThumbnailWorker(UiPoster poster, TDone done)
    : poster_(std::move(poster)), done_(std::make_shared<TDone>(std::move(done))) {
  thread_ = std::thread([this] { Run(); });
}

TThumbnailWorker::~TThumbnailWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    jobs_.clear();
  }
  // An impossible generation makes a job that is still drawing stop at its next check, so join
  // does not wait for the whole job.
  current_.store(UINT64_MAX);
  wake_.notify_all();
  thread_.join();
}

void TThumbnailWorker::Submit(std::shared_ptr<TSlideShow> show, std::uint64_t generation,
                              std::vector<int> order, int width, int height) {
  // This is stored before the lock is taken, so a job that is already drawing stops at its next
  // check.
  current_.store(generation);
  {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    jobs_.push_back({std::move(show), generation, std::move(order), width, height});
  }
  wake_.notify_one();
}

void TThumbnailWorker::Run() {
  TSlideRenderer renderer;
  for (;;) {
    TJob job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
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
      // A second check after rendering keeps a slide that finished after a newer Submit from being
      // posted.
      if (current_.load() != job.Generation) break;
      try {
        poster_([done = done_, generation = job.Generation, index, picture = std::move(picture)]() mutable {
          (*done)(generation, index, std::move(picture));
        });
      } catch (...) {
        // Out of memory for the report: the cell stays grey, and nothing leaves the thread.
      }
    }
    // This line is also reached after a break, so the show does not keep a pointer to this
    // thread's renderer.
    job.Show->Renderer = nullptr;
  }
}

}  // namespace lumetra
