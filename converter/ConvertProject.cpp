/*
 * Loads a saved project and renders it to a video file through TAviConverter and the TImage2Avi
 * encoder, gathering the result, times, frame count, encoder substitutions and error text into one
 * report. The caller's stop flag is passed to the converter and also polled by the encoder.
 * WritePhotoProject builds and saves the reverse: a show with one photo slide per file and an
 * optional music track.
 */
#include "converter/ConvertProject.h"

#include "converter/ImageToAvi.h"
#include "converter/vx_video.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"

namespace lumetra {

TConvertReport ConvertProjectFile(const std::string& projectFile, int kind, int presetIndex,
                                  const std::string& outputFile, TTransitionList& transitions,
                                  const std::atomic<bool>* stop) {
  TConvertReport report;
  TSlideShow show;
  TSlideRenderer renderer;
  show.Renderer = &renderer;
  // A load error returns at once with prEncoderFailed, before any preset, converter or encoder is
  // made.
  report.Error = show.LoadFromFile(projectFile);
  if (!report.Error.empty()) {
    report.Result = TPipelineResult::prEncoderFailed;
    return report;
  }
  const TVideoOutputOptions preset = TVideo(show.ScreenProportion).GetPreset(kind, presetIndex);
  TAviConverter converter(show, transitions);
  converter.StopConverting = stop;
  converter.CheckProjectFiles();
  TImage2Avi encoder;
  std::string error;
  // Only the encoder's most recent error text survives, since each call overwrites it.
  encoder.OnError = [&](const std::string& text) { error = text; };
  // The stop reaches the encoder wherever it waits (the sound track is made first), as the
  // window's stop button does.
  if (stop)
    encoder.OnProcessMessages = [&] {
      // Polled whenever the encoder processes messages; the flag is only read here, never reset.
      if (stop->load()) encoder.RequestStop();
    };
  report.Result = converter.ConvertSlideShow(encoder, preset, outputFile);
  report.Times = converter.Times();
  report.TotalVideoFrames = converter.TotalVideoFrames;
  report.Substitutions = encoder.Substitutions();
  if (report.Error.empty()) report.Error = error;
  // An empty show replaces any encoder text with the no-slide message.
  if (report.Result == TPipelineResult::prNothingToShow) report.Error = MSG_VIDEO_NO_SLIDE;
  return report;
}

bool WritePhotoProject(const std::string& projectFile, const std::vector<std::string>& photos,
                       const std::string& music, std::int64_t musicMs, int holdMs, int transitionMs,
                       int effect, int screenProportion) {
  TSlideShow show;
  show.ScreenProportion = std::uint8_t(screenProportion);
  for (const auto& photo : photos) {
    auto slide = std::make_unique<TSlide>();
    auto picture = std::make_unique<TImageObject>();
    picture->FileName = photo;
    slide->AddObject(std::move(picture));
    // Every slide gets the same hold, transition length and effect.
    slide->TimeInterval = holdMs;
    slide->EffectInterval = transitionMs;
    slide->SetEffect(effect);
    slide->EffectMask = -1;
    slide->TwoPasses = false;
    show.AddSlide(std::move(slide));
  }
  // With no music file name, no sound track is added and musicMs is ignored.
  if (!music.empty()) {
    auto track = std::make_unique<TSoundObject>();
    track->FileName = music;
    track->Duration = musicMs;
    show.Music.push_back(std::move(track));
  }
  return show.SaveToFile(projectFile);
}

}  // namespace lumetra
