#include "TestTransitions.h"

#include "transitions/TransEff.h"
#include "transitions/teBmpMsk.h"

namespace lumetra::test {
namespace {

// Uncovers the target from left to right.
class TConverterTestWipe : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TConverterTestWipe)
  void Assign(const TTransitionEffect& Source) override {
    TTimedTransitionEffect::Assign(Source);
    if (auto* s = dynamic_cast<const TConverterTestWipe*>(&Source)) FrameCount = s->FrameCount;
  }
  void Initialize(TTETransitionData& Data, int& Frames) override {
    TTimedTransitionEffect::Initialize(Data, Frames);
    Frames = FrameCount;
  }
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int, int PrevFrame) override {
    const int w = Data.Width;
    const int x0 = int(std::int64_t(PrevFrame) * w / FrameCount);
    const int x1 = int(std::int64_t(CurrentFrame) * w / FrameCount);
    TBitmap32& work = *Data.Bitmap();
    for (int y = 0; y < Data.Height; ++y)
      for (int x = x0; x < x1; ++x) work.SetPixel(x, y, Data.DstBmp->Pixel(x, y));
    Data.UpdateRect = {x0, 0, x1, Data.Height};
  }
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override {
    return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime |
                         tecDrawsWholeFrames | tecWorkBitmap | tecThreadSafe);
  }

 public:
  int FrameCount = 10;
};

}  // namespace

std::shared_ptr<TTransitionList> MakeTestTransitionTable(int count, int framesDrawn) {
  auto list = std::make_shared<TTransitionList>();
  for (int i = 0; i < count; ++i) {
    if (i == CutEffectIndex) {
      list->Add(std::make_unique<TFlickerFreeTransition>());
    } else if (i == MaskEffectIndex) {
      auto t = std::make_unique<TBmpMaskTransition>();
      t->Milliseconds = 1000;
      list->Add(std::move(t));
    } else {
      auto t = std::make_unique<TConverterTestWipe>();
      t->FrameCount = framesDrawn;
      t->Milliseconds = 1000;
      list->Add(std::move(t));
    }
  }
  return list;
}

}  // namespace lumetra::test
