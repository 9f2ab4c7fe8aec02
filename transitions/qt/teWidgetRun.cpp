#include "transitions/qt/teWidgetRun.h"

namespace lumetra {

void PlayDevicePasses(TTETransitionDevice& Device, const std::function<void()>& BeforeLastPass) {
  TTransitionEffect& rc = *Device.RunCopy();
  TTETransitionData& D = *Device.Data;
  if (!Device.Pass2Image) {
    if (BeforeLastPass) BeforeLastPass();
    D.SetSrcBitmap(Device.SourceImage.get());
    D.DstBmp = Device.TargetImage.get();
    Device.PrepareWorkBitmap();
    Device.ExecutePass(1, nullptr, rc.Milliseconds);
    return;
  }
  const int total = rc.Milliseconds;
  std::unique_ptr<TTEChrono> chrono;
  if (rc.Pass2Options.DistributedTime && total != 0) {
    rc.Milliseconds = total / 2;
    chrono = std::make_unique<TTEChrono>(Device.Clock());
  }
  D.SetSrcBitmap(Device.SourceImage.get());
  D.DstBmp = Device.Pass2Image.get();
  Device.PrepareWorkBitmap();
  Device.ExecutePass(1, chrono.get(), total);
  D.SetSrcBitmap(Device.Pass2Image.get());
  Device.SourceImage.reset();
  if (BeforeLastPass) BeforeLastPass();
  D.DstBmp = Device.TargetImage.get();
  Device.PrepareWorkBitmap();
  Device.ExecutePass(2, chrono.get(), total);
}

}  // namespace lumetra
