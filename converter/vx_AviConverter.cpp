#include "converter/vx_AviConverter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <new>
#include <utility>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/files/LeftOutFiles.h"
#include "core/lang/NamedTexts.h"
#include "core/model/ProjectFiles.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"
#include "core/services/Notifier.h"
#include "platform/ProgramPaths.h"
#include "platform/pixels/RegularFile.h"
#include "platform/pixels/Resample.h"
#include "platform/pixels/Rounding.h"
#include "transitions/TransEff.h"

namespace lumetra {
namespace {

bool PlayableTrack(const TMusicTrackInfo& t) {
  if (t.FileName.empty()) return false;
  std::string ext = std::filesystem::path(t.FileName).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".mid" || ext == ".midi") return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(t.FileName, ec);
}

// Repeating the music never makes a list longer than this, whatever the durations claim.
constexpr std::size_t kMaxMusicItems = 10000;

using TSteady = std::chrono::steady_clock;
double Seconds(TSteady::time_point since) {
  return std::chrono::duration<double>(TSteady::now() - since).count();
}

// Where a picture of w x h lands in a frame of fw x fh: fitted, centred, sides rounded; within
// 8 pixels of a side it fills that side.
TRect FittedRect(int w, int h, int fw, int fh) {
  const TFloatRect f = CalcFitRect(TFloatRect{0, 0, double(fw), double(fh)}, h, w);
  TRect r{Round(f.Left), Round(f.Top), Round(f.Right), Round(f.Bottom)};
  if (std::abs(r.Width() - fw) < 8) r.Left = 0, r.Right = fw;
  if (std::abs(r.Height() - fh) < 8) r.Top = 0, r.Bottom = fh;
  return r;
}

// Hands every frame on to an encoder and shows it to an observer first.
class TObservedEncoder final : public IFrameEncoder {
 public:
  TObservedEncoder(IFrameEncoder& encoder, const std::function<void(const TBitmap32&)>& onFrame)
      : encoder_(encoder), onFrame_(onFrame) {}
  TEncodeResult AddFrame(const TBitmap32& Bitmap) override {
    onFrame_(Bitmap);
    return encoder_.AddFrame(Bitmap);
  }
  TEncodeResult AddSameFrame(const TBitmap32& Bitmap) override {
    onFrame_(Bitmap);
    return encoder_.AddSameFrame(Bitmap);
  }
  std::int64_t FrameAdded() const override { return encoder_.FrameAdded(); }
  bool Stoped() const override { return encoder_.Stoped(); }

 private:
  IFrameEncoder& encoder_;
  const std::function<void(const TBitmap32&)>& onFrame_;
};

}  // namespace

void FitSlideToFrame(const TBitmap32& view, TBitmap32& frame) {
  const int fw = frame.Width(), fh = frame.Height();
  if (fw <= 0 || fh <= 0) return;
  if (view.Empty()) {
    frame.Clear(clBlack32);
    return;
  }
  const TRect r = FittedRect(view.Width(), view.Height(), fw, fh);
  // Only the bars are painted black; the picture covers the rest.
  frame.FillRect({0, 0, fw, r.Top}, clBlack32);
  frame.FillRect({0, r.Bottom, fw, fh}, clBlack32);
  frame.FillRect({0, r.Top, r.Left, r.Bottom}, clBlack32);
  frame.FillRect({r.Right, r.Top, fw, r.Bottom}, clBlack32);
  if (r.Width() == view.Width() && r.Height() == view.Height())
    frame.Draw(r.Left, r.Top, view);
  else
    StretchDraw(frame, TFloatRect{double(r.Left), double(r.Top), double(r.Right), double(r.Bottom)}, view,
                TResamplerKind::Draft, TDrawMode::Opaque);
}

std::vector<std::string> BuildMusicList(const std::vector<TMusicTrackInfo>& tracks, bool repeat,
                                        bool randomMusic, std::int64_t showLengthMs, IRandom& random) {
  std::vector<std::string> list;
  std::vector<const TMusicTrackInfo*> valid;
  std::int64_t total = 0;
  for (const auto& t : tracks)
    if (PlayableTrack(t)) {
      valid.push_back(&t);
      list.push_back(t.FileName);
      total += std::max<std::int64_t>(t.Duration, 0);
    }
  if (repeat && total > 0) {
    // Each round adds at least one whole positive duration, so the loop ends.
    while (list.size() < kMaxMusicItems) {
      bool done = false;
      for (const auto* t : valid) {
        if (total >= showLengthMs || list.size() >= kMaxMusicItems) {
          done = true;
          break;
        }
        list.push_back(t->FileName);
        total += std::max<std::int64_t>(t->Duration, 0);
      }
      if (done) break;
    }
  }
  if (randomMusic)
    list = InPlayOrder(list, BuildPlayOrder(int(list.size()), true, random, TShuffle::FirstHalf));
  return list;
}

}  // namespace lumetra

namespace lumetra {

TAviConverter::TAviConverter(TSlideShow& Show, TTransitionList& Transitions)
    : MasksFolder(MasksFolderIn(ProgramDataDir())),
      show_(Show),
      exporter_(std::make_unique<TTransitionExportFrames>(Transitions)) {}

TAviConverter::~TAviConverter() = default;

IRandom& TAviConverter::Rand() {
  if (Random) return *Random;
  if (!ownRandom_) ownRandom_ = std::make_unique<TRandom>();
  return *ownRandom_;
}

int TAviConverter::SlideCount() const {
  return int(SlideOrder.size());
}

std::int64_t TAviConverter::ShowLengthMs() const {
  std::int64_t total = 0;
  for (const auto& s : show_.Slides) {
    const TSlideTimes times = PlanSlideTimes(*s, show_, VideoPlayRules);
    total += std::int64_t(times.DisplayMs) + times.EffectMs;
  }
  return total;
}

bool TAviConverter::HasSlideToShow() const {
  return show_.GetSlideCount() > 0 && ShowLengthMs() > 0;
}

bool TAviConverter::CheckProjectFiles() {
  const int maximum = int(show_.Slides.size() + show_.Music.size()) + 2;
  int position = 1;
  const TProjectFileCheck check = lumetra::CheckProjectFiles(show_, TProjectOutput::Video, [&] {
    if (OnCheckStep) OnCheckStep(std::min(position++, maximum), maximum);
  });
  missing_ = check.Missing;
  // A track that is there but is no regular file (a FIFO, a device, a folder) is left out of the
  // music for what it is, and said to be so, as the editor's music page says it.
  const std::string text = LeftOutFilesText(
      missing_, {{MSG_ACCESS_DENIED, check.Denied}, {MSG_MUSIC_NOT_IN_VIDEO, check.NotRegularMusic}});
  if (!text.empty()) ShowMessageBox(Notifier, text, MB_ICONWARNING);
  return true;
}

TSlidePlan TAviConverter::PrepareSlide(int Position) {
  TSlidePlan plan;
  if (Position < 0 || Position >= int(SlideOrder.size())) return plan;
  const TSlide* slide = show_.GetSlide(SlideOrder[std::size_t(Position)]);
  if (!slide) return plan;
  const bool last = Position + 1 == int(SlideOrder.size());
  const TSlide* next = last ? nullptr : show_.GetSlide(SlideOrder[std::size_t(Position) + 1]);
  plan.FullFrameTransition = !haveTheme_ || !slide->Enabled || last || !next || !next->Enabled;
  // A number outside the table (a damaged project) plays the cut; the video counts its frames from
  // the times, so a negative default of a damaged project counts as 0.
  TSlidePlay play = PlanSlidePlay(*slide, show_, Rand(), VideoPlayRules);
  if (!play.Cut && play.Effect == MaskEffectIndex) {
    // The mask transition without its mask (none stored, or its picture cannot be read) plays a cut.
    TTransitionEffect* entry = exporter_->Entry(MaskEffectIndex);
    const bool ready = play.Mask >= 0 && entry &&
                       (OnPrepareMask ? OnPrepareMask(*entry, play.Mask)
                                      : exporter_->PrepareMask(MaskEffectIndex, play.Mask, MasksFolder));
    if (!ready) PlayAsCut(play);
  }
  plan.SlideDuration = play.DisplayMs;
  plan.TransitionIndex = play.Effect;
  plan.TransitionDuration = play.TransitionMs;
  plan.TwoPassTransition = play.TwoPasses;
  plan.Cut = play.Cut;
  return plan;
}

void TAviConverter::ComposeSlide(int Position, TBitmap32& Frame) {
  const auto start = TSteady::now();
  const int index =
      Position >= 0 && Position < int(SlideOrder.size()) ? SlideOrder[std::size_t(Position)] : -1;
  const TSlide* slide = show_.GetSlide(index);
  if (!slide || !show_.Renderer) {
    Frame.Clear(clBlack32);
  } else {
    // The slide is drawn straight at the size it takes in the frame: one pass, and sharper
    // than drawing the design canvas and stretching it.
    const TRect r = FittedRect(1600, ProportionHeight(show_.ScreenProportion), Frame.Width(), Frame.Height());
    try {
      show_.Renderer->RenderSlide(show_, index, view_, r.Width(), r.Height(), true);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      // A picture that cannot be drawn leaves what was drawn; the slide drawing shows its own
      // placeholder for missing files.
    }
    if (view_.Width() != r.Width() || view_.Height() != r.Height()) view_.SetSize(r.Width(), r.Height());
    FitSlideToFrame(view_, Frame);
  }
  times_.Drawing += Seconds(start);
}

TFramePipeline TAviConverter::MakePipeline(const TVideoOutputOptions& Preset) {
  const std::int64_t length = ShowLengthMs();
  const TRational rational = Preset.Rate;
  const double rate = double(rational.Numerator) / rational.Denominator;
  TotalVideoFrames = Round64(double(length) / 1000.0 * rate);
  TotalMenuFrames = Round64(MenuDuration * rate);
  SlideOrder = BuildPlayOrder(show_.GetSlideCount(), show_.RandomSlides, Rand());

  const int w = Preset.FrameWidth, h = Preset.FrameHeight;
  TFloatRect opening;
  haveTheme_ =
      show_.Renderer && show_.Theme.FrameBitmap && show_.Renderer->GetFrameRect(show_.Theme, w, h, opening);
  FrameWindow =
      haveTheme_ ? TRect{Round(opening.Left), Round(opening.Top), Round(opening.Right), Round(opening.Bottom)}
                 : TRect{0, 0, w, h};

  const int tail = Preset.VideoCodec == "libx264" ? Round(2 * rate) : 0;
  TFramePipeline pipeline(w, h, rate, FrameWindow, tail);
  pipeline.LookAhead = LookAhead;
  return pipeline;
}

TPipelineResult TAviConverter::RunPipeline(TFramePipeline& Pipeline, IFrameEncoder& Encoder) {
  exporter_->Seconds = 0;
  const std::atomic<bool> never{false};
  const std::atomic<bool>& stop = StopConverting ? *StopConverting : never;
  if (OnFrame) {
    TObservedEncoder observed(Encoder, OnFrame);
    return Pipeline.Run(*this, *exporter_, observed, stop);
  }
  return Pipeline.Run(*this, *exporter_, Encoder, stop);
}

TPipelineResult TAviConverter::ConvertSlideShow(TImage2Avi& Encoder, const TVideoOutputOptions& Preset,
                                                const std::string& OutputFile) {
  const auto start = TSteady::now();
  times_ = {};
  // A show without a slide that takes any time would make a video of black frames or none.
  if (!HasSlideToShow()) {
    ShowMessageBox(Notifier, MSG_VIDEO_NO_SLIDE, MB_ICONWARNING);
    return TPipelineResult::prNothingToShow;
  }
  const std::int64_t length = ShowLengthMs();

  std::vector<TMusicTrackInfo> tracks;
  for (const auto& m : show_.Music) tracks.push_back({m->FileName, m->Duration});
  const auto music = BuildMusicList(tracks, show_.RepeatMusic, show_.RandomMusic, length, Rand());
  if (!show_.FaderEnabled) {
    Encoder.FaderUp = Encoder.FaderDown = 0;
  } else if (length < std::int64_t(show_.FaderIn) + show_.FaderOut) {
    Encoder.FaderUp = Encoder.FaderDown = int(length / 3);
  } else {
    Encoder.FaderUp = show_.FaderIn;
    Encoder.FaderDown = show_.FaderOut;
  }

  const auto audioStart = TSteady::now();
  const TEncodeResult started = Encoder.Start(music, OutputFile, Preset, length);
  times_.Audio = Seconds(audioStart);
  if (started == TEncodeResult::erFailed) return TPipelineResult::prEncoderFailed;
  if (started == TEncodeResult::erStopped) return TPipelineResult::prStopped;

  TFramePipeline pipeline = MakePipeline(Preset);
  TPipelineResult result;
  try {
    result = RunPipeline(pipeline, Encoder);
  } catch (...) {
    // A conversion that failed replaces nothing; its temporaries go before the failure goes on
    // to the window.
    Encoder.RequestStop();
    Encoder.Stop();
    throw;
  }
  times_.Frames = Encoder.FrameAdded();
  times_.Transitions = exporter_->Seconds;
  // Only a finished show replaces the file: a stop or a lack of memory keeps the old one.
  if (result != TPipelineResult::prDone || (StopConverting && StopConverting->load())) Encoder.RequestStop();
  if (result == TPipelineResult::prOutOfMemory) {
    Encoder.Stop();
    ShowMessageBox(Notifier, MSG_OUT_OF_RESOURCES, MB_ICONINFORMATION);
  } else if (Encoder.Stop() == TEncodeResult::erFailed) {
    result = TPipelineResult::prEncoderFailed;
  } else if (result == TPipelineResult::prDone && !Encoder.Finished()) {
    // Stopped before the video was put in place; a stop that comes after it changes nothing.
    result = TPipelineResult::prStopped;
  }
  times_.Total = Seconds(start);
  return result;
}

}  // namespace lumetra
