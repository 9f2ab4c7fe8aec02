// Helpers of the widget tests: pictures that name their pixels, grabbing a widget into a bitmap,
// waiting for the event loop, and transitions that stand still or refuse threads.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/testkit/Deadline.h"
#include "transitions/TransEff.h"
#include "transitions/qt/teRenderWidget.h"

namespace lumetra::widgetkit {

inline TBitmap32 Picture(int Width, int Height, int Salt) {
  TBitmap32 b(Width, Height);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      b.SetPixel(x, y,
                 Color32(std::uint8_t(x * 7 + Salt * 50), std::uint8_t(y * 5 + Salt * 30),
                         std::uint8_t((x ^ y) + Salt * 90)));
  return b;
}

// What the widget shows (its paint, children included), as an opaque bitmap.
inline TBitmap32 Grab(QWidget& Widget, const QRect& Rect = QRect()) {
  const QImage img =
      Widget.grab(Rect.isNull() ? Widget.rect() : Rect).toImage().convertToFormat(QImage::Format_ARGB32);
  TBitmap32 b(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const TColor32*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) b.SetPixel(x, y, row[x] | 0xFF000000u);
  }
  return b;
}

inline TBitmap32 Opaque(TBitmap32 b) {
  b.SetAlpha(255);
  return b;
}

// Runs the event loop until Done or TimeoutMs (by default a hung test's deadline); answers Done().
inline bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = lumetra::test::kHungAfterMs) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > TimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
  return true;
}

// Runs the event loop for about Ms milliseconds.
inline void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QThread::usleep(100);
  } while (t.elapsed() < Ms);
}

// How many differing pixels (differing sizes count as everything).
inline long Differences(const TBitmap32& A, const TBitmap32& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return long(A.PixelCount() + B.PixelCount()) + 1;
  long n = 0;
  for (std::size_t i = 0; i < A.PixelCount(); ++i)
    n += (A.Bits()[i] | 0xFF000000u) != (B.Bits()[i] | 0xFF000000u);
  return n;
}

// A transition that may not run on a worker.
class TNoThreadTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TNoThreadTransition)
  void Initialize(TTETransitionData& Data, int& Frames) override {
    TTimedTransitionEffect::Initialize(Data, Frames);
    Frames = 2;
  }
  void ExecuteFrame(TTETransitionData& Data, int, int, int) override {
    Data.UpdateRect = {0, 0, Data.Width, Data.Height};
  }
  std::uint16_t GetCapabilities(TTETransitionDevice*) const override {
    return tecNeedsTarget | tecNeedsSource | tecWorkBitmap | tecDrawsWholeFrames;
  }
};

}  // namespace lumetra::widgetkit
