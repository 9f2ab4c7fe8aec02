#include "editor/thumbnails/PhotoThumbnails.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "core/files/vx_filesystem.h"
#include "editor/thumbnails/ThumbnailWorker.h"
#include "platform/pictures/ExifThumbnail.h"
#include "platform/pictures/PictureLoader.h"

namespace lumetra {

QImage LoadPhotoThumbnail(const std::string& path, int width, int height) {
  try {
    // A camera's own preview spares decoding megapixels; otherwise the picture at a reduced scale.
    TBitmap32 bitmap = LoadExifThumbnail(path, width, height);
    if (bitmap.Empty()) bitmap = LoadPicture(path, width, height);
    if (bitmap.Empty()) return {};
    return ToQImage(bitmap).scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } catch (const std::exception&) {
    return {};
  }
}

int PhotoThumbnailThreads(unsigned cores) {
  // 0: the count is unknown; two workers then, as on the smallest machines.
  if (cores == 0) return 2;
  return int(std::clamp<unsigned>(cores - 1, 1, 32));
}

TPhotoThumbnailLoader::TPhotoThumbnailLoader(UiPoster poster, TDone done, int threads, int width, int height,
                                             QImage folderPicture)
    : shared_(std::make_shared<TShared>()), width_(width), height_(height) {
  if (!folderPicture.isNull()) {
    const QImage argb = folderPicture.convertToFormat(QImage::Format_ARGB32);
    folderSymbol_.SetSize(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y)
      std::memcpy(folderSymbol_.ScanLine(y), argb.constScanLine(y), std::size_t(argb.width()) * 4);
  }
  shared_->Poster = std::move(poster);
  shared_->Done = std::move(done);
  shared_->Generation = &generation_;
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Run(); });
}

TPhotoThumbnailLoader::~TPhotoThumbnailLoader() {
  queue_.Abort();
  generation_.store(UINT64_MAX);
  for (auto& t : threads_) t.join();
  std::lock_guard lock(shared_->Mutex);
  shared_->Done = nullptr;
  shared_->Generation = nullptr;
  shared_->Results.clear();
}

void TPhotoThumbnailLoader::Turn(const std::shared_ptr<TShared>& s) {
  // On the user-interface thread: hand over results for a few milliseconds, then let other
  // events run before the next turn.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::tuple<std::uint64_t, int, QImage> r;
    {
      std::lock_guard lock(s->Mutex);
      if (s->Results.empty() || !s->Done) {
        s->TurnQueued = false;
        return;
      }
      r = std::move(s->Results.front());
      s->Results.pop_front();
    }
    if (s->Generation && std::get<0>(r) == s->Generation->load())
      s->Done(std::get<0>(r), std::get<1>(r), std::move(std::get<2>(r)));
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(4)) {
      // The next turn waits for a timer, so that input queued meanwhile comes first.
      QTimer::singleShot(0, [s] { Turn(s); });
      return;
    }
  }
}

std::uint64_t TPhotoThumbnailLoader::Start(std::vector<TRequest> requests) {
  std::lock_guard lock(mutex_);
  const std::uint64_t g = ++queueGeneration_;
  std::vector<TJob> jobs;
  jobs.reserve(requests.size());
  for (TRequest& r : requests) jobs.push_back({std::move(r), g});
  // The generation first: a request of the old one taken meanwhile is dropped when it is done.
  generation_.store(g);
  queue_.Replace(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
  return g;
}

void TPhotoThumbnailLoader::Replace(std::vector<TRequest> requests) {
  std::lock_guard lock(mutex_);
  std::vector<TJob> jobs;
  jobs.reserve(requests.size());
  for (TRequest& r : requests) jobs.push_back({std::move(r), queueGeneration_});
  queue_.Replace(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
}

void TPhotoThumbnailLoader::Cancel() {
  std::lock_guard lock(mutex_);
  generation_.store(++queueGeneration_);
  queue_.Clear();
}

QImage TPhotoThumbnailLoader::Load(const TRequest& r) const {
  const int w = r.Width > 0 ? r.Width : width_, h = r.Height > 0 ? r.Height : height_;
  if (r.Kind == Picture) return LoadPhotoThumbnail(r.Path, w, h);
  if (folderSymbol_.Empty()) return {};
  try {
    // The folder symbol with up to four of its pictures.
    const TBitmap32 b = MakeFolderThumbnail(r.Path, folderSymbol_);
    return ToQImage(b).scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } catch (const std::exception&) {
    return {};
  }
}

void TPhotoThumbnailLoader::Run() {
  for (;;) {
    TJob job;
    if (!queue_.Pop(job)) return;
    const TRequest& r = job.Request;
    const std::uint64_t g = job.Generation;
    // Nothing leaves the thread: a picture that fails in any way shows as unreadable.
    QImage picture;
    try {
      picture = Load(r);
    } catch (...) {
      picture = {};
    }
    if (generation_.load() != g) continue;
    try {
      bool post = false;
      {
        std::lock_guard lock(shared_->Mutex);
        shared_->Results.emplace_back(g, r.Index, std::move(picture));
        post = !shared_->TurnQueued;
        shared_->TurnQueued = true;
      }
      if (post) shared_->Poster([s = shared_] { Turn(s); });
    } catch (...) {
      // Out of memory for the result: the cell keeps its waiting picture.
      std::lock_guard lock(shared_->Mutex);
      shared_->TurnQueued = false;
    }
  }
}

}  // namespace lumetra
