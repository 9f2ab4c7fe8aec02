/*
 * Decodes slide pictures on one worker thread into the bounded queue ready_, ahead of the consumer
 * that pops them in play order. Start and Clear replace the order under lock_ and raise
 * generation_, so a decode still running for an older order is thrown away when it ends. The
 * worker waits on changed_ until there is work, then for room in ready_, takes the next position,
 * decodes without holding lock_, and queues the result. ready_ is closed once the order runs out,
 * and the destructor sets stop_ and aborts ready_ before joining the worker.
 */
#include "players/vx_StorageSlides.h"

#include <algorithm>
#include <cmath>

#include "platform/jpeg/JpegCodec.h"
#include "platform/pixels/Resample.h"

namespace lumetra::player {

// Scales by the smaller of the two ratios and centres the result. Example: 4000 x 3000 into 1920 x
// 1080 gives min(0.48, 0.36) = 0.36, so 1440 x 1080 at left 240, top 0, which is {240, 0, 1680,
// 1080}. Any non-positive size gives an empty rectangle.
TRect FitRect(int sourceW, int sourceH, int w, int h) {
  if (sourceW <= 0 || sourceH <= 0 || w <= 0 || h <= 0) return {};
  const double scale = std::min(double(w) / sourceW, double(h) / sourceH);
  // After rounding, the clamp keeps each side between 1 pixel and the target side.
  const int fw = std::clamp(int(std::lround(sourceW * scale)), 1, w);
  const int fh = std::clamp(int(std::lround(sourceH * scale)), 1, h);
  const int left = (w - fw) / 2, top = (h - fh) / 2;
  return {left, top, left + fw, top + fh};
}

// If the range cannot be read, the result has an empty picture and zero source sizes.
TDecodedSlide DecodeSlidePicture(const TShowContainer& container, const TByteRange& range, int w, int h) {
  TDecodedSlide out;
  std::vector<std::uint8_t> bytes;
  if (!container.ReadRange(range, bytes)) return out;
  try {
    TJpegReader reader(bytes.data(), bytes.size());
    out.SourceWidth = reader.Width();
    out.SourceHeight = reader.Height();
    const TRect fit = w > 0 && h > 0 ? FitRect(reader.Width(), reader.Height(), w, h)
                                     : TRect{0, 0, reader.Width(), reader.Height()};
    // The DCT scaling does most of a reduction for free; the resampler does the rest.
    TBitmap32 pic = reader.Decode(reader.ScaleFor(fit.Width(), fit.Height()));
    // The scaled decode need not hit the fitted size exactly, so the resampler runs only when a
    // side differs.
    if (pic.Width() != fit.Width() || pic.Height() != fit.Height())
      pic = Resize(pic, fit.Width(), fit.Height(), TResamplerKind::Linear);
    out.Picture = std::move(pic);
  } catch (const std::exception&) {
    // SourceWidth and SourceHeight may already be set when decoding throws; only the picture is
    // cleared.
    out.Picture = TBitmap32();
  }
  return out;
}

TStorageImages::TStorageImages(const TShowContainer& container, const TSlideShow& show)
    : container_(container), show_(show) {
  // With no order yet, ready_ is closed so that waiting consumers learn nothing is coming.
  ready_.Close();  // nothing to decode yet
  worker_ = std::thread([this] { Run(); });
}

TStorageImages::~TStorageImages() {
  {
    // stop_ is set under lock_ so the worker's wait predicate cannot miss it. Abort wakes a worker
    // blocked in WaitForRoom, and join follows both.
    std::lock_guard g(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  ready_.Abort();
  worker_.join();
}

void TStorageImages::SetBufferSize(int n) {
  ready_.SetCapacity(std::size_t(std::max(1, n)));
}

void TStorageImages::SetTargetSize(int w, int h) {
  std::lock_guard g(lock_);
  width_ = std::max(0, w);
  height_ = std::max(0, h);
}

bool TStorageImages::HasMoreLocked() const {
  // position_ is -1 after Clear. A position past the end counts only with wrap_, and Run then
  // resets it to 0.
  if (position_ < 0 || order_.empty()) return false;
  if (position_ >= int(order_.size())) return wrap_;
  return true;
}

void TStorageImages::Start(std::vector<int> order, int startIndex, bool wrap) {
  std::lock_guard g(lock_);
  // Raising generation_ makes Run drop a decode already in progress for the old order.
  ++generation_;
  order_ = std::move(order);
  position_ = startIndex;
  wrap_ = wrap;
  ready_.Reset();
  // A start index outside the order, such as a negative one, closes ready_ at once.
  if (!HasMoreLocked()) ready_.Close();
  changed_.notify_all();
}

void TStorageImages::Clear() {
  std::lock_guard g(lock_);
  ++generation_;
  order_.clear();
  position_ = -1;
  ready_.Reset();
  ready_.Close();
  changed_.notify_all();
}

int TStorageImages::FinishedCount() const {
  return int(ready_.Size());
}

int TStorageImages::WaitReady(int want, std::chrono::milliseconds timeout, bool& done) {
  // The worker stops when its queue is full, so more than the buffer never comes.
  return int(ready_.WaitForItems(std::size_t(std::max(0, want)), timeout, done));
}

std::unique_ptr<TDecodedSlide> TStorageImages::NextSlide() {
  std::unique_ptr<TDecodedSlide> s;
  ready_.Pop(s);
  return s;
}

void TStorageImages::Run() {
  for (;;) {
    {
      std::unique_lock g(lock_);
      changed_.wait(g, [&] { return stop_ || HasMoreLocked(); });
      if (stop_) return;
    }
    // The worker decodes no further ahead than the buffer.
    ready_.WaitForRoom();
    std::unique_lock g(lock_);
    if (stop_) return;
    // A new order or a smaller buffer meanwhile: look again.
    if (!HasMoreLocked() || !ready_.HasRoom()) continue;
    if (position_ >= int(order_.size())) position_ = 0;  // wrap
    const int slideIndex = order_[std::size_t(position_)];
    ++position_;
    const std::uint64_t generation = generation_;
    const TSlide* slide = show_.GetSlide(slideIndex);
    // A slide index with no slide passes an empty range to the decoder.
    const TByteRange range = slide ? slide->Picture : TByteRange{};
    const int w = width_, h = height_;
    // The decode runs unlocked, so Start and SetTargetSize never wait for it.
    g.unlock();
    auto decoded = std::make_unique<TDecodedSlide>(DecodeSlidePicture(container_, range, w, h));
    decoded->Slide = slideIndex;
    g.lock();
    // The result is queued only if no Start or Clear happened during the decode.
    if (generation == generation_) {
      ready_.Add(decoded);
      if (!HasMoreLocked()) ready_.Close();
    }
  }
}

// mask is left untouched when the read fails, the decode throws or the grey picture is empty.
bool LoadMaskFromContainer(const TShowContainer& container, const TByteRange& range, TGreyBitmap& mask) {
  std::vector<std::uint8_t> bytes;
  if (!container.ReadRange(range, bytes)) return false;
  try {
    TJpegReader reader(bytes.data(), bytes.size());
    TGreyBitmap grey = reader.DecodeGrey();
    if (grey.Empty()) return false;
    mask = std::move(grey);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace lumetra::player
