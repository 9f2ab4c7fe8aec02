// The frame pipeline of the converter: play order, music list, and a saved project turned into
// the frames and the sound track of one video file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/FramePipeline.h"
#include "converter/ImageToAvi.h"
#include "converter/TransitionFrames.h"
#include "converter/vx_video.h"
#include "platform/pixels/Clock.h"

namespace lumetra {

class INotifier;
class TSlideShow;
class TTransitionEffect;
class TTransitionList;

// A music track as the pipeline sees it.
struct TMusicTrackInfo {
  std::string FileName;
  std::int64_t Duration = -1;  // ms; unknown below 0
};

// The files of the sound track in play order: tracks whose file is missing and MIDI files are
// left out; with repeat the valid tracks are taken again and again until their durations
// cover showLengthMs; with randomMusic the list is shuffled.
std::vector<std::string> BuildMusicList(const std::vector<TMusicTrackInfo>& tracks, bool repeat,
                                        bool randomMusic, std::int64_t showLengthMs, IRandom& random);

// Draws view (a slide at any size) into frame, fitted with its aspect kept and centred; a fit
// within 8 pixels of a side fills that side. The bars stay opaque black.
void FitSlideToFrame(const TBitmap32& view, TBitmap32& frame);

// Where the time of a conversion went.
struct TConvertTimes {
  double Total = 0;        // s, the whole conversion
  double Drawing = 0;      // s, slides drawn and fitted
  double Transitions = 0;  // s, transition frames made (not counting the hand-over)
  double Audio = 0;        // s, the sound track made and faded
  std::int64_t Frames = 0;
};

// Turns the project into one video. Runs on the owner's thread; the encoder's thread takes
// the frames.
class TAviConverter : private ISlideFrames {
 public:
  // transitions: the program's transition table (every entry's Milliseconds is set to 1000).
  TAviConverter(TSlideShow& Show, TTransitionList& Transitions);
  ~TAviConverter() override;

  // The files of the project that are missing: the background picture, slide pictures, the
  // theme, music (core CheckProjectFiles). A warning lists them, then those that cannot be read
  // or whose folder cannot be entered (MSG_ACCESS_DENIED) and the tracks that are there but are
  // no regular files (left out of the music, MSG_MUSIC_NOT_IN_VIDEO), each name on one line
  // (LeftOutFilesText); the conversion goes on. Always true.
  bool CheckProjectFiles();
  const std::vector<std::string>& MissingFiles() const { return missing_; }

  // Writes the show to OutputFile with the preset through Encoder (Start, frames, Stop).
  TPipelineResult ConvertSlideShow(TImage2Avi& Encoder, const TVideoOutputOptions& Preset,
                                   const std::string& OutputFile);

  // The frame loop of a preset, with the play order, the theme frame's opening and the black
  // tail set up (SlideOrder, FrameWindow, TotalVideoFrames, TotalMenuFrames).
  TFramePipeline MakePipeline(const TVideoOutputOptions& Preset);
  // Runs pipeline over this show's slides and the transition table into encoder.
  TPipelineResult RunPipeline(TFramePipeline& Pipeline, IFrameEncoder& Encoder);

  // Length of the show in ms: every slide's display time plus its transition time.
  std::int64_t ShowLengthMs() const;
  // The show has a slide that takes time: without one, ConvertSlideShow refuses to start.
  bool HasSlideToShow() const;

  // Where warnings go (the program's message box); none: stderr.
  INotifier* Notifier = nullptr;
  // The file check's gauge: called with the position and the maximum (slides + tracks + 2) at
  // its start, before the slides, after each slide, once after them and after each track.
  std::function<void(int Position, int Maximum)> OnCheckStep;
  // The user's stop (the converter window's StopConverting).
  const std::atomic<bool>* StopConverting = nullptr;
  // Random choices (play order, music order, random transitions); a seeded generator when null.
  IRandom* Random = nullptr;
  // The folder of the mask pictures ("<number>.jpg", the number being a slide's EffectMask).
  std::string MasksFolder;
  // Gives the mask transition the mask of a slide; false when there is none, and the slide
  // plays a cut. Unset: the mask picture of MasksFolder, when the entry is the bitmap mask.
  std::function<bool(TTransitionEffect& MaskTransition, int MaskNumber)> OnPrepareMask;
  // Slides composed ahead of the one being encoded (TFramePipeline::LookAhead).
  int LookAhead = 2;
  // Length of the DVD menu video in s (TotalMenuFrames).
  int MenuDuration = 30;
  // Called with every frame handed to the encoder, on the thread that runs the pipeline (the
  // window takes its preview from it).
  std::function<void(const TBitmap32& Frame)> OnFrame;

  std::vector<int> SlideOrder;
  std::int64_t TotalVideoFrames = 0;
  std::int64_t TotalMenuFrames = 0;
  TRect FrameWindow;
  const TConvertTimes& Times() const { return times_; }

  // What the pipeline does at a play position (public for tests).
  TSlidePlan PrepareSlide(int Position) override;

 private:
  int SlideCount() const override;
  void ComposeSlide(int Position, TBitmap32& Frame) override;
  IRandom& Rand();

  TSlideShow& show_;
  std::unique_ptr<TTransitionExportFrames> exporter_;
  std::unique_ptr<IRandom> ownRandom_;
  std::vector<std::string> missing_;
  TBitmap32 view_;
  bool haveTheme_ = false;
  TConvertTimes times_;
};

}  // namespace lumetra
