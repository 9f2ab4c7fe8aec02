// Loads the photo browser's thumbnails on a few worker threads: each picture decoded at a
// reduced scale (EXIF orientation applied) and fitted into the thumbnail size. A new folder
// raises the generation, so work for the old folder is dropped and never delivered.
#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/BoundedQueue.h"
#include "platform/audio/UiEventQueue.h"
#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// A picture file decoded and fitted into width x height, aspect kept; null when unreadable.
QImage LoadPhotoThumbnail(const std::string& path, int width, int height);

// How many workers decode thumbnails on a machine of that many cores: one photo's decoding is
// the floor of the wait, so every core but the one the window's thread needs takes a share.
int PhotoThumbnailThreads(unsigned cores = std::thread::hardware_concurrency());

class TPhotoThumbnailLoader {
 public:
  enum TKind { Picture, Folder };
  struct TRequest {
    int Index = 0;
    std::string Path;
    TKind Kind = Picture;
    int Width = 0, Height = 0;  // 0: the loader's thumbnail size
  };
  // Results reach done through poster (the user-interface thread); a null picture means the file
  // could not be read. They are handed over in turns of at most a few milliseconds, so that a
  // burst of thumbnails never holds up the user-interface thread. folderPicture: the folder
  // symbol a folder thumbnail is drawn on.
  using TDone = std::function<void(std::uint64_t generation, int index, QImage picture)>;
  TPhotoThumbnailLoader(UiPoster poster, TDone done, int threads, int width, int height,
                        QImage folderPicture = {});
  ~TPhotoThumbnailLoader();
  TPhotoThumbnailLoader(const TPhotoThumbnailLoader&) = delete;
  TPhotoThumbnailLoader& operator=(const TPhotoThumbnailLoader&) = delete;

  // Replaces all queued work with requests (loaded in their order); returns the new generation.
  std::uint64_t Start(std::vector<TRequest> requests);
  // Replaces the queued work with requests in the current generation: what a worker has already
  // taken is still delivered (a view that scrolls asks again for what it now shows).
  void Replace(std::vector<TRequest> requests);
  // Drops every queued request; nothing more is delivered.
  void Cancel();
  std::uint64_t Generation() const { return generation_.load(); }

 private:
  // What the workers and the user-interface thread share; queued turns keep it alive.
  struct TShared {
    UiPoster Poster;
    TDone Done;  // cleared when the loader goes
    std::mutex Mutex;
    std::deque<std::tuple<std::uint64_t, int, QImage>> Results;
    bool TurnQueued = false;
    std::atomic<std::uint64_t>* Generation = nullptr;
  };
  static void Turn(const std::shared_ptr<TShared>& shared);
  void Run();
  QImage Load(const TRequest& r) const;

  // A queued request with the generation it was queued for.
  struct TJob {
    TRequest Request;
    std::uint64_t Generation = 0;
  };

  std::shared_ptr<TShared> shared_;
  int width_, height_;
  TBitmap32 folderSymbol_;
  std::mutex mutex_;                   // serialises Start and Cancel
  std::uint64_t queueGeneration_ = 0;  // under mutex_
  TBoundedQueue<TJob> queue_{TBoundedQueue<TJob>::kUnbounded};
  std::atomic<std::uint64_t> generation_{0};
  std::vector<std::thread> threads_;
};

}  // namespace lumetra
