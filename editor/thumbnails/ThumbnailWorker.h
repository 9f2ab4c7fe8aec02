// Draws timeline thumbnails on a worker thread from a copy of the project, so that opening a
// large project shows its timeline at once and the pictures follow as they are drawn.
#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/model/vx_SlideShow.h"
#include "platform/BoundedQueue.h"
#include "platform/audio/UiEventQueue.h"
#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// The copy of a project the worker draws from: the show's drawing settings, theme and slides,
// without timeline, progress or music. Made on the user-interface thread.
std::shared_ptr<TSlideShow> CopyShowForDrawing(const TSlideShow& show);

// An opaque copy of a bitmap for painting.
QImage ToQImage(const TBitmap32& bitmap);

class TThumbnailWorker {
 public:
  // Results are handed to the user-interface thread through poster.
  using TDone = std::function<void(std::uint64_t generation, int index, QImage picture)>;
  TThumbnailWorker(UiPoster poster, TDone done);
  ~TThumbnailWorker();
  TThumbnailWorker(const TThumbnailWorker&) = delete;
  TThumbnailWorker& operator=(const TThumbnailWorker&) = delete;

  // Draws the slides of order (in that order) at width x height. A newer generation replaces
  // whatever older work is queued; results of an older generation are never delivered.
  void Submit(std::shared_ptr<TSlideShow> show, std::uint64_t generation, std::vector<int> order, int width,
              int height);
  // Stops delivering results of generations below this one.
  void Invalidate(std::uint64_t generation) { current_.store(generation); }

 private:
  struct TJob {
    std::shared_ptr<TSlideShow> Show;
    std::uint64_t Generation = 0;
    std::vector<int> Order;
    int Width = 0, Height = 0;
  };
  void Run();

  UiPoster poster_;
  std::shared_ptr<TDone> done_;
  // The job to do next: a newer one replaces it.
  TBoundedQueue<TJob> jobs_{TBoundedQueue<TJob>::kUnbounded};
  std::atomic<std::uint64_t> current_{0};
  std::thread thread_;
};

}  // namespace lumetra
