// The players' slide store: one worker decodes the slide pictures a few slides ahead of the show,
// at the size they are shown, into a bounded queue the window takes them from in play order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/BoundedQueue.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/GreyBitmap.h"
#include "players/ShowContainer.h"
#include "players/vx_SlideShow.h"

namespace lumetra::player {

// One decoded slide: its picture fitted into the store's target size (aspect kept), and the
// size of the picture stored in the show (the frame opening is given in its pixels). A slide
// whose picture is missing or unreadable has an empty Picture.
struct TDecodedSlide {
  int Slide = -1;
  TBitmap32 Picture;
  int SourceWidth = 0;
  int SourceHeight = 0;
};

// The largest rectangle of the aspect of a sourceW x sourceH picture inside w x h, centred.
TRect FitRect(int sourceW, int sourceH, int w, int h);

// Decodes the picture at range into a TDecodedSlide fitted into w x h (0: stored size). Never
// throws: a failure gives an empty picture.
TDecodedSlide DecodeSlidePicture(const TShowContainer& container, const TByteRange& range, int w, int h);

class TStorageImages {
 public:
  static constexpr int kDefaultBufferSize = 5;

  TStorageImages(const TShowContainer& container, const TSlideShow& show);
  ~TStorageImages();
  TStorageImages(const TStorageImages&) = delete;
  TStorageImages& operator=(const TStorageImages&) = delete;

  // How many decoded pictures the worker keeps ready (at least 1).
  void SetBufferSize(int n);
  // The size pictures are fitted into (the window's client size); 0 x 0 keeps the stored size.
  void SetTargetSize(int w, int h);

  // Forgets what was queued and decodes again from order[startIndex]. With wrap, the worker
  // goes on from the start of the order after its end (the show starts again at its end).
  void Start(std::vector<int> order, int startIndex, bool wrap);
  // The next picture in play order, waiting for the worker; null when no more are to come.
  std::unique_ptr<TDecodedSlide> NextSlide();
  // Stops queuing and empties the queue.
  void Clear();

  // Pictures decoded and waiting.
  int FinishedCount() const;
  // Waits up to timeout until want pictures are decoded and waiting; answers how many are. done
  // tells whether waiting longer is of no use (enough are ready, or no more are to come).
  int WaitReady(int want, std::chrono::milliseconds timeout, bool& done);

 private:
  void Run();
  bool HasMoreLocked() const;
  const TShowContainer& container_;
  const TSlideShow& show_;
  // The decoded pictures, as many as the buffer size. It is closed when no more are to come:
  // the last picture of the order is in, or there is no order.
  TBoundedQueue<std::unique_ptr<TDecodedSlide>> ready_{kDefaultBufferSize};
  // What to decode, under lock_; lock_ is taken before ready_'s own.
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<int> order_;
  int position_ = -1;  // next place in order_ to decode
  bool wrap_ = false;
  int width_ = 0, height_ = 0;
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  std::thread worker_;
};

// The grey mask picture stored at range; false (mask unchanged) when it cannot be read.
bool LoadMaskFromContainer(const TShowContainer& container, const TByteRange& range, TGreyBitmap& mask);

}  // namespace lumetra::player
